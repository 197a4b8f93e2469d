// interfaces/I<M>Service.ts: the service interface the application implements.
#include "backends/node/node.h"
#include "emitter/text.h"
#include "emitter/helpers.h"
#include "emitter/tshelpers/tshelpers.h"
#include "emitter/tshelpers/tstext.h"
#include "support/fsutil.h"

namespace zarn::node {
namespace {

// serviceParams is the parameter list of an action's service method. A path
// parameter named like a reserved word, like the input or query, or like an
// earlier parameter gets a "_" suffix, so the signature always compiles.
std::string serviceParams(const ast::Module& module, const ast::Action& a) {
    tshelpers::ParamNames names;
    if (!a.Input.empty()) names.Take("input");
    if (!a.Query.empty()) names.Take("query");
    std::string out;
    for (const auto& p : emitter::ExtractPathParams(module.Prefix + a.Path)) {
        std::string name = names.Next(p);
        if (!out.empty()) out += ", ";
        out += name + ": string";
    }
    if (!a.Input.empty()) out += (out.empty() ? "" : ", ") + std::string("input: ") + a.Input;
    if (!a.Query.empty()) out += (out.empty() ? "" : ", ") + std::string("query: ") + a.Query;
    return out;
}

}  // namespace

Status emitInterface(const Index& index, emitter::OutputSink& sink, const ast::Module& module) {
    std::string out(kBanner);
    const auto used = index.UsedTypes(module);
    if (!used.empty()) {
        out += "import type { " + emitter::Join(used, ", ") + " } from '../types/" + nodeFileBase(module.Name) +
               "';\n";
    }
    if (!module.Description.empty()) out += "\n/** " + tshelpers::DocText(module.Description) + " */\n";
    out += "\nexport interface I" + module.Name + "Service {\n";
    for (const auto& a : module.Actions) {
        if (!a.Description.empty()) out += "  /** " + tshelpers::DocText(a.Description) + " */\n";
        // "new(...)" would declare a construct signature, not a method.
        const std::string method = a.Name == "new" ? "'new'" : a.Name;
        out += "  " + method + "(" + serviceParams(module, a) + "): Promise<" +
               tshelpers::FormatOutputType(a.Output, a.OutputArray) + ">;\n";
    }
    out += "}\n";
    return sink.Write("interfaces/I" + module.Name + "Service.ts", std::move(out));
}

}  // namespace zarn::node
