// src/<module>/mod.rs (a module's axum router and one handler per action)
// and src/router.rs (every module router merged behind one Services value).
#include <vector>

#include "backends/rust/backend.h"
#include "emitter/codegen/writer.h"
#include "emitter/text.h"

namespace zarn::rust {
namespace {

// axumMethod names the routing function of an HTTP method.
std::string axumMethod(std::string_view method) {
    // The method is upper-cased before it is compared, so "post" and "POST" give the same result.
    // GET has no branch of its own: it shares the final return with every method not listed here.
    const std::string m = emitter::AsciiUpper(method);
    if (m == "POST") return "post";
    if (m == "PUT") return "put";
    if (m == "PATCH") return "patch";
    if (m == "DELETE") return "delete";
    return "get";
}

// successStatus is the answer of an action that succeeded: POST creates,
// a DELETE without output has no content, everything else is OK.
std::string successStatus(const ast::Action& a) {
    // POST is tested first, so it answers 201 with or without an output. A DELETE that returns a
    // value falls through to 200, because a 204 response cannot carry a body.
    const std::string m = emitter::AsciiUpper(a.Method);
    if (m == "POST") return "StatusCode::CREATED";
    if (m == "DELETE" && a.Output.empty()) return "StatusCode::NO_CONTENT";
    return "StatusCode::OK";
}

// Writes one async function in three steps: the extractor list, the decoding of payload and query,
// and the service call. The names in an must come from the same rustActionNames result that the
// route table uses, or the route would name a handler that does not exist.
void writeHandler(codegen::Writer& w, const ast::Module& m, const ast::Action& a, const ActionNames& an,
                  const std::string& trait, const RustNames& names) {
    const std::string full = m.Prefix + a.Path;
    if (!a.Description.empty())
        w.Writeln("/// " + rustDocText(a.Description));
    else
        w.Writeln("/// Handle " + emitter::AsciiUpper(a.Method) + " " + rustDocText(full) + ".");

    // Order matters here: axum lets only the last argument consume the request body, so State,
    // Path and RawQuery come first and Bytes is pushed at the end.
    std::vector<std::string> extractors = {"State(svc): State<Arc<dyn " + trait + ">>"};
    // One parameter is extracted as a bare String, several as a tuple filled by position.
    // Parameters a and b give Path((a, b)): Path<(String, String)>.
    if (an.Params.size() == 1) {
        extractors.push_back("Path(" + an.Params[0] + "): Path<String>");
    } else if (an.Params.size() > 1) {
        std::vector<std::string> strings(an.Params.size(), "String");
        extractors.push_back("Path((" + emitter::Join(an.Params, ", ") + ")): Path<(" + emitter::Join(strings, ", ") +
                             ")>");
    }
    // A GET carries no body: the client sends its input in the query string,
    // beside the query if there is one.
    const bool inputInQuery = !a.Input.empty() && emitter::AsciiUpper(a.Method) == "GET";
    // A GET with both input and query still gets a single RawQuery; the two values are decoded
    // from the same text below.
    if (!a.Query.empty() || inputInQuery) extractors.push_back("RawQuery(query): RawQuery");
    if (!a.Input.empty() && !inputInQuery) extractors.push_back("body: Bytes");

    // This success type has to agree with the Ok expression written at the end: a bare status
    // without output, otherwise a pair of status and Json.
    std::string ok;
    if (a.Output.empty())
        ok = "StatusCode";
    else if (a.OutputArray)
        ok = "(StatusCode, Json<Vec<" + names.Type(a.Output) + ">>)";
    else
        ok = "(StatusCode, Json<" + names.Type(a.Output) + ">)";
    w.Writeln("pub async fn " + an.Handler + "(" + emitter::Join(extractors, ", ") + ") -> Result<" + ok +
              ", (StatusCode, Json<serde_json::Value>)> {");
    w.Indent();
    // The payload is decoded before the query because the next let reuses the name query for the
    // decoded value. When both are present the raw text is cloned here, since the first call would
    // otherwise move it away from the second.
    if (inputInQuery)
        w.Writeln("let payload: " + names.Type(a.Input) + " = crate::wire::query(" +
                  (a.Query.empty() ? "query" : "query.clone()") + ")?;");
    else if (!a.Input.empty())
        w.Writeln("let payload: " + names.Type(a.Input) + " = crate::wire::json_body(&body)?;");
    if (!a.Query.empty()) w.Writeln("let query: " + names.Type(a.Query) + " = crate::wire::query(query)?;");
    if (!a.Input.empty() || !a.Query.empty()) w.BlankLine();

    // The arguments follow the parameter order of traitSignature: path parameters, then input,
    // then query. Changing one side alone breaks the generated crate.
    std::vector<std::string> args = an.Params;
    if (!a.Input.empty()) args.push_back("payload");
    if (!a.Query.empty()) args.push_back("query");
    const std::string call =
        "svc." + an.Method + "(" + emitter::Join(args, ", ") + ").await.map_err(crate::wire::error_response)?;";
    if (!a.Output.empty()) {
        // The call already ends in a question mark and semicolon, so a service error leaves the
        // handler here and only the success value reaches the Ok line.
        w.Writeln("let result = " + call);
        w.Writeln("Ok((" + successStatus(a) + ", Json(result)))");
    } else {
        w.Writeln(call);
        w.Writeln("Ok(" + successStatus(a) + ")");
    }
    w.Dedent();
    w.Writeln("}");
}

}  // namespace

// The index selects both the module and its trait name, so names must be built from this same
// contract. A first pass over the actions collects what they need, because the imports are written
// before the handlers.
std::string moduleFile(const ast::AST& contract, const RustNames& names, std::size_t index) {
    const ast::Module& m = contract.Modules[index];
    const std::string& trait = names.Trait(index);
    const auto actionNames = rustActionNames(m);
    bool anyParams = false, anyQuery = false, anyInput = false, anyTypes = false;
    for (std::size_t i = 0; i < m.Actions.size(); ++i) {
        const ast::Action& a = m.Actions[i];
        const bool get = emitter::AsciiUpper(a.Method) == "GET";
        anyParams |= !actionNames[i].Params.empty();
        // These two flags repeat the GET rule of writeHandler: the input of a GET needs RawQuery,
        // that of other methods needs Bytes. If the rules drift apart, the generated file lacks an
        // import or has an unused one.
        anyQuery |= !a.Query.empty() || (!a.Input.empty() && get);
        anyInput |= !a.Input.empty() && !get;
        for (const std::string* t : {&a.Input, &a.Output, &a.Query})
            anyTypes |= !t->empty() && rustScalar(*t).empty();
    }
    const bool anyAction = !m.Actions.empty();

    codegen::Writer w(kIndent);
    w.Write(kBanner);
    w.BlankLine();
    // Only what the handlers use, so the crate builds without warnings.
    w.Writeln("use axum::{");
    w.Indent();
    if (anyInput) w.Writeln("body::Bytes,");
    // Json, State and StatusCode need no flags of their own, since every handler signature uses
    // them. A module without actions imports just Router, Arc and its trait.
    if (anyAction) {
        std::vector<std::string> extract = {"Json"};
        if (anyParams) extract.push_back("Path");
        if (anyQuery) extract.push_back("RawQuery");
        extract.push_back("State");
        w.Writeln("extract::{" + emitter::Join(extract, ", ") + "},");
        w.Writeln("http::StatusCode,");
    }
    w.Writeln("Router,");
    w.Dedent();
    w.Writeln("};");
    w.Writeln("use std::sync::Arc;");
    w.BlankLine();
    if (anyTypes) w.Writeln("use crate::models::*;");
    w.Writeln("use crate::services::" + trait + ";");
    w.BlankLine();

    w.Writeln("/// Build the Axum sub-router for the " + rustDocText(m.Name) + " module.");
    w.Writeln("pub fn router(svc: Arc<dyn " + trait + ">) -> Router {");
    w.Indent();
    w.Writeln("Router::new()");
    w.Indent();
    for (std::size_t i = 0; i < m.Actions.size(); ++i) {
        const ast::Action& a = m.Actions[i];
        // axum's own routing functions, by path: an action may be named get.
        w.Writeln(".route(" + rustStr(m.Prefix + a.Path) + ", axum::routing::" + axumMethod(a.Method) + "(" +
                  actionNames[i].Handler + "))");
    }
    // Supplying the state here yields a plain Router with no state type left open, which is what
    // lets routers with different service traits be merged in router.rs.
    w.Writeln(".with_state(svc)");
    w.Dedent();
    w.Dedent();
    w.Writeln("}");
    w.BlankLine();

    for (std::size_t i = 0; i < m.Actions.size(); ++i) {
        writeHandler(w, m, m.Actions[i], actionNames[i], trait, names);
        w.BlankLine();
    }
    return w.Take();
}

// Without modules the output must still compile, so the Arc import is dropped, Services has no
// fields and build_router returns an empty Router.
std::string routerFile(const ast::AST& contract, const RustNames& names) {
    const std::size_t n = contract.Modules.size();
    codegen::Writer w(kIndent);
    w.Write(kBanner);
    w.BlankLine();
    w.Writeln("use axum::Router;");
    if (n > 0) w.Writeln("use std::sync::Arc;");
    w.BlankLine();
    // Each module file exports a function called router, so each import gets an alias made from
    // its module name.
    for (std::size_t i = 0; i < n; ++i)
        w.Writeln("use crate::" + names.ModuleIdent(i) + "::router as " + names.ModuleIdent(i) + "_router;");
    w.BlankLine();

    w.Writeln("/// The service implementations behind the routes, one per module.");
    if (n == 0) {
        w.Writeln("pub struct Services {}");
    } else {
        w.Writeln("pub struct Services {");
        w.Indent();
        for (std::size_t i = 0; i < n; ++i)
            w.Writeln("pub " + names.ModuleIdent(i) + ": Arc<dyn crate::services::" + names.Trait(i) + ">,");
        w.Dedent();
        w.Writeln("}");
    }
    w.BlankLine();

    w.Writeln("/// Build the complete Axum router with all module routes.");
    // The leading underscore keeps Rust from warning about a parameter that an empty contract
    // never reads.
    w.Writeln(std::string("pub fn build_router(") + (n == 0 ? "_services" : "services") + ": Services) -> Router {");
    w.Indent();
    if (n == 0) {
        w.Writeln("Router::new()");
    } else {
        // The first module's router starts the expression and the others are merged into it.
        // Modules a and b give a_router(services.a) followed by .merge(b_router(services.b)).
        w.Writeln(names.ModuleIdent(0) + "_router(services." + names.ModuleIdent(0) + ")");
        for (std::size_t i = 1; i < n; ++i)
            w.Writeln("    .merge(" + names.ModuleIdent(i) + "_router(services." + names.ModuleIdent(i) + "))");
    }
    w.Dedent();
    w.Writeln("}");
    return w.Take();
}

}  // namespace zarn::rust
