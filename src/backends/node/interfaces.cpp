// interfaces/I<M>Service.ts: the service interface the application implements.
#include "backends/node/node.h"
#include "emitter/text.h"
#include "emitter/tshelpers/tshelpers.h"
#include "emitter/tshelpers/tstext.h"

namespace zarn::node {

// Renders one module's interface into a single string and hands it to the sink in one write. Types
// and names come from the index, while the action list supplies signatures in contract order.
// Import, doc comment and declaration follow one another, and the first two are left out when
// there is nothing to put in them.
Status emitInterface(const Index& index, emitter::OutputSink& sink, const ast::Module& module) {
    const ModuleNames& names = index.names(module);
    std::string out;
    out.reserve(512 + 160 * module.Actions.size());
    out += kBanner;
    // The file declares the service interface beside the types it imports
    // under their own names; the plan named the interface apart from them.
    const auto used = index.UsedTypeNames(module, index.reach(module).shared);
    if (!used.empty()) {
        out += "import type { ";
        for (std::size_t i = 0; i < used.size(); ++i) {
            if (i > 0) out += ", ";
            out += used[i];
        }
        emitter::Append(out, " } from '../types/", names.Base, "';\n");
    }
    if (!module.Description.empty()) {
        out += "\n/** ";
        tshelpers::AppendDocText(out, module.Description);
        out += " */\n";
    }
    emitter::Append(out, "\nexport interface ", names.Service, " {\n");
    // The plan holds one ActionNames per action in the same order, so one position serves both
    // lists.
    for (std::size_t ai = 0; ai < module.Actions.size(); ++ai) {
        const ast::Action& a = module.Actions[ai];
        const ActionNames& an = names.Actions[ai];
        if (!a.Description.empty()) {
            out += "  /** ";
            tshelpers::AppendDocText(out, a.Description);
            out += " */\n";
        }
        emitter::Append(out, "  ", an.Member, "(");
        bool first = true;
        auto param = [&](std::string_view name, std::string_view type) {
            if (!first) out += ", ";
            first = false;
            emitter::Append(out, name, ": ", type);
        };
        // Path parameters come first, then input, then query. The plan set those two words aside,
        // so a path parameter called input was numbered and cannot clash here.
        for (const auto& p : an.Params) param(p, "string");
        if (!a.Input.empty()) param("input", a.Input);
        if (!a.Query.empty()) param("query", a.Query);
        out += "): Promise<";
        tshelpers::AppendOutputType(out, a.Output, a.OutputArray);
        out += ">;\n";
    }
    out += "}\n";
    return sink.Write(names.ServiceFile(), std::move(out));
}

}  // namespace zarn::node
