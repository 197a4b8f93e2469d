// src/services.rs: one async trait per module, the ServiceError a service
// fails with to choose the HTTP status, and NotImplemented, which stands in
// for every service until the application brings its own.
#include <vector>

#include "backends/rust/backend.h"
#include "emitter/codegen/writer.h"
#include "emitter/runtime_files.h"

namespace zarn::rust {
namespace {

// referencesTypes: some action names a model or enum.
bool referencesTypes(const ast::AST& contract) {
    // All traits share one services.rs, so a single model or enum anywhere in the contract is
    // enough to need the import. An action with scalars alone does not count.
    for (const auto& m : contract.Modules)
        for (const auto& a : m.Actions)
            for (const std::string* t : {&a.Input, &a.Output, &a.Query})
                if (!t->empty() && rustScalar(*t).empty()) return true;
    return false;
}

}  // namespace

// Returns the signature without `async fn` in front and without an ending, so the caller can add a
// semicolon for a trait or a brace for an implementation. An action `get` with parameter `id`
// starts `get(&self, id: String)`, or `get(&self, _id: String)` when `unusedParams` is set.
std::string traitSignature(const ast::Action& a, const ActionNames& an,
                           const RustNames& names, bool unusedParams) {
    // The underscore is put before the plain identifier, because Rust does not accept one in front
    // of a raw identifier such as `r#type`.
    auto param = [&](std::string_view ident) {
        if (!unusedParams) return std::string(ident);
        std::string named = "_";
        named += rustPlainIdent(ident);
        return named;
    };
    std::vector<std::string> params = {"&self"};
    // Path parameters are String whatever they stand for, as in the handler's extractor, so an
    // implementation parses them itself.
    for (const auto& p : an.Params) params.push_back(param(p) + ": String");
    if (!a.Input.empty()) params.push_back(param("input") + ": " + names.Type(a.Input));
    if (!a.Query.empty()) params.push_back(param("query") + ": " + names.Type(a.Query));
    std::string out;
    // An action without output returns `()`. The success status is not part of the trait; the
    // handler chooses it.
    if (a.Output.empty())
        out = "()";
    else if (a.OutputArray)
        out = "Vec<" + names.Type(a.Output) + ">";
    else
        out = names.Type(a.Output);
    return an.Method + "(" + emitter::Join(params, ", ") + ") -> Result<" + out + ", " + kServiceErrorType + ">";
}

std::string servicesFile(const ast::AST& contract, const RustNames& names) {
    codegen::Writer w(kIndent);
    w.Write(kBanner);
    w.BlankLine();
    // Without modules there is no trait and no implementation block, so async_trait would be an
    // unused import.
    const bool anyModule = !contract.Modules.empty();
    if (anyModule) {
        w.Writeln("use async_trait::async_trait;");
        w.BlankLine();
    }
    if (referencesTypes(contract)) {
        w.Writeln("use crate::models::*;");
        w.BlankLine();
    }
    // The runtime text goes in after the `use` lines and before the traits whose signatures name
    // the error type.
    w.Write(emitter::RuntimeFile("rust", "service_error.rs"));
    w.BlankLine();

    for (std::size_t i = 0; i < contract.Modules.size(); ++i) {
        const ast::Module& m = contract.Modules[i];
        w.Writeln("/// " + names.Trait(i) + " defines the contract for " + rustDocText(m.Name) + " business logic.");
        w.Writeln("/// Implement this trait in your application code.");
        w.Writeln("#[async_trait]");
        // Handlers share a service as `Arc<dyn Trait>` across threads, which needs Send and Sync.
        // The async_trait attribute is what lets a trait with async methods be used through `dyn`.
        w.Writeln("pub trait " + names.Trait(i) + ": Send + Sync {");
        w.Indent();
        for (std::size_t j = 0; j < m.Actions.size(); ++j) {
            const ast::Action& a = m.Actions[j];
            if (!a.Description.empty()) w.Writeln("/// " + rustDocText(a.Description));
            w.Writeln("async fn " + traitSignature(a, names.Actions(i)[j], names, false) + ";");
        }
        w.Dedent();
        w.Writeln("}");
        w.BlankLine();
    }

    w.Writeln("/// NotImplemented stands in for every service until the application");
    w.Writeln("/// provides its own: each of its actions fails, so the server answers 500.");
    w.Writeln("pub struct NotImplemented;");
    for (std::size_t i = 0; i < contract.Modules.size(); ++i) {
        const ast::Module& m = contract.Modules[i];
        w.BlankLine();
        w.Writeln("#[async_trait]");
        // An empty trait still gets an implementation, since NotImplemented must fit every field
        // of Services.
        if (m.Actions.empty()) {
            w.Writeln("impl " + names.Trait(i) + " for NotImplemented {}");
            continue;
        }
        w.Writeln("impl " + names.Trait(i) + " for NotImplemented {");
        w.Indent();
        for (std::size_t j = 0; j < m.Actions.size(); ++j) {
            if (j > 0) w.BlankLine();
            w.Writeln("async fn " + traitSignature(m.Actions[j], names.Actions(i)[j], names, true) + " {");
            w.Indent();
            // `.into()` relies on the service error being convertible from a string slice. The
            // parameters are not read, which is why the signature was asked for with underscores.
            w.Writeln("Err(\"not implemented\".into())");
            w.Dedent();
            w.Writeln("}");
        }
        w.Dedent();
        w.Writeln("}");
    }
    return w.Take();
}

}  // namespace zarn::rust
