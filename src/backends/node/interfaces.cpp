// interfaces/I<M>Service.ts: the service interface the application implements.
#include <algorithm>

#include "backends/node/node.h"
#include "emitter/path_template.h"
#include "emitter/text.h"
#include "emitter/tshelpers/tshelpers.h"
#include "emitter/tshelpers/tstext.h"
#include "support/goquote.h"

namespace zarn::node {
namespace {

// appendServiceParams writes the parameter list of an action's service
// method. A path parameter named like a reserved word, like the input or
// query, or like an earlier parameter gets a "_" suffix, so the signature
// always compiles.
void appendServiceParams(std::string& out, std::string_view fullPath, const ast::Action& a) {
    const std::size_t start = out.size();
    auto sep = [&] {
        if (out.size() != start) out += ", ";
    };
    // Most paths have a few parameters that keep their names: distinct, not
    // reserved, not "input" or "query" where those are taken. Those are
    // written as they are; any other path goes through ParamNames.
    constexpr std::size_t kFew = 8;
    std::string_view params[kFew];
    std::size_t count = 0;
    bool plain = true;
    emitter::ForEachParam(fullPath, [&](std::string_view p) {
        if (!plain) return;
        if (count == kFew || tshelpers::IsReservedWord(p) || (p == "input" && !a.Input.empty()) ||
            (p == "query" && !a.Query.empty()) || std::find(params, params + count, p) != params + count) {
            plain = false;
            return;
        }
        params[count++] = p;
    });
    if (plain) {
        for (std::size_t i = 0; i < count; ++i) {
            sep();
            emitter::Append(out, params[i], ": string");
        }
    } else {
        tshelpers::ParamNames names;
        if (!a.Input.empty()) names.Take("input");
        if (!a.Query.empty()) names.Take("query");
        emitter::ForEachParam(fullPath, [&](std::string_view p) {
            sep();
            emitter::Append(out, names.Next(std::string(p)), ": string");
        });
    }
    if (!a.Input.empty()) {
        sep();
        emitter::Append(out, "input: ", a.Input);
    }
    if (!a.Query.empty()) {
        sep();
        emitter::Append(out, "query: ", a.Query);
    }
}

}  // namespace

Status emitInterface(const Index& index, emitter::OutputSink& sink, const ast::Module& module) {
    std::string out;
    out.reserve(512 + 160 * module.Actions.size());
    out += kBanner;
    const auto used = index.UsedTypeNames(module, index.reach(module).shared);
    // The file declares I<Module>Service beside the types it imports under
    // their own names.
    std::string service = "I";
    emitter::Append(service, module.Name, "Service");
    if (std::find(used.begin(), used.end(), service) != used.end())
        return errorf("the type {} has the name of the module's service interface; rename it", quote(service));
    if (!used.empty()) {
        out += "import type { ";
        for (std::size_t i = 0; i < used.size(); ++i) {
            if (i > 0) out += ", ";
            out += used[i];
        }
        emitter::Append(out, " } from '../types/", index.base(module), "';\n");
    }
    if (!module.Description.empty()) {
        out += "\n/** ";
        tshelpers::AppendDocText(out, module.Description);
        out += " */\n";
    }
    emitter::Append(out, "\nexport interface I", module.Name, "Service {\n");
    std::string fullPath;
    for (const auto& a : module.Actions) {
        if (!a.Description.empty()) {
            out += "  /** ";
            tshelpers::AppendDocText(out, a.Description);
            out += " */\n";
        }
        // "new(...)" would declare a construct signature, not a method.
        emitter::Append(out, "  ", a.Name == "new" ? std::string_view("'new'") : std::string_view(a.Name), "(");
        fullPath.assign(module.Prefix);
        fullPath += a.Path;
        appendServiceParams(out, fullPath, a);
        out += "): Promise<";
        tshelpers::AppendOutputType(out, a.Output, a.OutputArray);
        out += ">;\n";
    }
    out += "}\n";
    std::string path = "interfaces/I";
    emitter::Append(path, module.Name, "Service.ts");
    return sink.Write(path, std::move(out));
}

}  // namespace zarn::node
