// types/<m>.ts and types/index.ts.
//
// A type is declared once, in the file of the first module (in contract
// order) that uses it; every later module re-exports it from there. All
// names a types file shares are types, so the re-exports are written
// `export type`, which tools that compile one file at a time can erase.
#include <map>
#include <unordered_set>

#include "backends/node/node.h"
#include "emitter/text.h"
#include "emitter/type_plan.h"
#include "emitter/tshelpers/tshelpers.h"

namespace zarn::node {
namespace {

// ModuleFile is what one module's types file holds.
struct ModuleFile {
    std::vector<const ast::Enum*> enums;
    std::vector<const ast::Model*> models;
    // owner file base -> names re-exported from it, in walk order; a sorted
    // map, so the lines come out ordered by owner.
    std::map<std::string, std::vector<std::string>> reexports;
};

std::string renderTypesFile(const ModuleFile& mf) {
    std::string out(kBanner);
    if (mf.reexports.empty() && mf.enums.empty() && mf.models.empty()) {
        // Without an import or export the file would not be a module, and
        // `export * from` it in types/index.ts would not compile.
        out += "export {};\n";
        return out;
    }
    // A re-export binds no local name, so a name this file's own
    // declarations use is imported as well.
    std::unordered_set<std::string_view> usedHere;
    for (const ast::Model* m : mf.models) {
        if (!m->Extends.empty()) usedHere.insert(m->Extends);
        for (const auto& f : m->Fields) {
            if (f.IsMap)
                usedHere.insert(f.MapValueType);
            else
                usedHere.insert(f.Type);
        }
    }
    for (const auto& [owner, names] : mf.reexports) {
        std::string list;
        for (const auto& n : names) {
            if (usedHere.count(n) == 0) continue;
            if (!list.empty()) list += ", ";
            list += n;
        }
        if (!list.empty()) out += "import type { " + list + " } from './" + owner + "';\n";
    }
    for (const auto& [owner, names] : mf.reexports) {
        out += "export type { " + emitter::Join(names, ", ") + " } from './" + owner + "';\n";
    }
    if (!mf.reexports.empty() && (!mf.enums.empty() || !mf.models.empty())) out += "\n";
    for (const ast::Enum* e : mf.enums) tshelpers::WriteEnumType(out, *e);
    for (const ast::Model* m : mf.models) tshelpers::WriteInterface(out, *m);
    return out;
}

}  // namespace

Status emitPerModuleTypes(const Index& index, const emitter::ModuleSelection& selection,
                          emitter::OutputSink& sink) {
    const auto& contract = index.Contract();
    std::vector<std::string> bases;
    bases.reserve(contract.Modules.size());
    for (const auto& module : contract.Modules) bases.push_back(nodeFileBase(module.Name));
    const emitter::TypePlan plan(index);
    for (std::size_t mi = 0; mi < contract.Modules.size(); ++mi) {
        if (!selection.contains(contract.Modules[mi].Name)) continue;
        const emitter::ModuleTypes& mt = plan.Of(mi);
        ModuleFile mf;
        for (std::size_t p : mt.enums) mf.enums.push_back(&contract.Enums[p]);
        for (std::size_t p : mt.models) mf.models.push_back(&contract.Models[p]);
        for (const auto& b : mt.borrowed)
            mf.reexports[bases[b.owner]].push_back(b.isEnum ? contract.Enums[b.pos].Name : contract.Models[b.pos].Name);
        if (auto st = sink.Write("types/" + bases[mi] + ".ts", renderTypesFile(mf)); !st.ok()) return st;
    }

    std::string index_ts(kBanner);
    for (const auto& base : bases) index_ts += "export * from './" + base + "';\n";
    // Without modules the index would not be a module either, and the root
    // barrel's `export * from './types'` would not compile.
    if (bases.empty()) index_ts += "export {};\n";
    return sink.Write("types/index.ts", std::move(index_ts));
}

}  // namespace zarn::node
