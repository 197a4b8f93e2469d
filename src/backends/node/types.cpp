// types/<m>.ts and types/index.ts.
//
// A type is declared once, in the file of the first module (in contract
// order) that uses it; every later module re-exports it from there. All
// names a types file shares are types, so the re-exports are written
// `export type`, which tools that compile one file at a time can erase.
#include <algorithm>

#include "backends/node/node.h"
#include "emitter/text.h"
#include "emitter/type_plan.h"
#include "emitter/tshelpers/tshelpers.h"

namespace zarn::node {
namespace {

// Reexport is one type a types file re-exports: its name, the file base of
// the module that declares it, and that base's place among all bases in
// sorted order (equal bases share one).
struct Reexport {
    std::size_t rank;
    std::string_view owner;
    std::string_view name;
    bool isEnum;
    std::size_t pos;  // enum or model position
};

// UsedMarks tells which enums and models a file's own declarations name, by
// position, in marks kept for the whole run: a file sets its own epoch.
struct UsedMarks {
    std::vector<unsigned> enums, models;
    unsigned epoch = 0;
};

// renderTypesFile writes one module's types file: its re-exports (sorted by
// owner, each owner's names in walk order, a stable sort keeps that), then
// its own enums and models.
void renderTypesFile(std::string& out, const Index& index, const emitter::ModuleTypes& mt,
                     std::vector<Reexport>& reexports, UsedMarks& used) {
    const ast::AST& contract = index.Contract();
    out += kBanner;
    if (reexports.empty() && mt.enums.empty() && mt.models.empty()) {
        // Without an import or export the file would not be a module, and
        // `export * from` it in types/index.ts would not compile.
        out += "export {};\n";
        return;
    }
    std::stable_sort(reexports.begin(), reexports.end(),
                     [](const Reexport& a, const Reexport& b) { return a.rank < b.rank; });
    if (!reexports.empty()) {
        // A re-export binds no local name, so a name this file's own
        // declarations use is imported as well. A re-exported type is known
        // by the last declaration of its name, as every resolved name is, so
        // its position tells whether a declaration here names it.
        const unsigned epoch = ++used.epoch;
        auto mark = [&](emitter::ContractIndex::TypeRef t) {
            if (t.model != Index::npos) used.models[t.model] = epoch;
            if (t.enm != Index::npos) used.enums[t.enm] = epoch;
        };
        for (std::size_t p : mt.models) {
            const ast::Model& m = contract.Models[p];
            if (!m.Extends.empty()) mark(index.Resolve(m.Extends));
            for (const auto& f : index.Fields(p)) mark(f.isMap ? f.mapValue : f.type);
        }
        for (std::size_t i = 0; i < reexports.size();) {
            std::size_t end = i;
            bool any = false;
            for (; end < reexports.size() && reexports[end].rank == reexports[i].rank; ++end) {
                const Reexport& r = reexports[end];
                if ((r.isEnum ? used.enums[r.pos] : used.models[r.pos]) != epoch) continue;
                out += any ? ", " : "import type { ";
                any = true;
                out += reexports[end].name;
            }
            if (any) emitter::Append(out, " } from './", reexports[i].owner, "';\n");
            i = end;
        }
        for (std::size_t i = 0; i < reexports.size();) {
            out += "export type { ";
            std::size_t end = i;
            for (; end < reexports.size() && reexports[end].rank == reexports[i].rank; ++end) {
                if (end > i) out += ", ";
                out += reexports[end].name;
            }
            emitter::Append(out, " } from './", reexports[i].owner, "';\n");
            i = end;
        }
        if (!mt.enums.empty() || !mt.models.empty()) out += "\n";
    }
    for (std::size_t p : mt.enums) tshelpers::WriteEnumType(out, contract.Enums[p]);
    for (std::size_t p : mt.models) tshelpers::WriteInterface(out, contract.Models[p], index.loosened()[p]);
}

}  // namespace

Status emitPerModuleTypes(const Index& index, const emitter::ModuleSelection& selection,
                          emitter::OutputSink& sink) {
    const auto& contract = index.Contract();
    const auto& modules = index.names().modules;
    std::vector<std::string_view> bases;
    bases.reserve(modules.size());
    for (const auto& mn : modules) bases.push_back(mn.Base);
    // Re-exports are listed by owner file base; a base's rank orders them.
    std::vector<std::size_t> rank(bases.size());
    {
        std::vector<std::size_t> sorted(bases.size());
        for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
        std::sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) { return bases[a] < bases[b]; });
        for (std::size_t k = 0, r = 0; k < sorted.size(); ++k) {
            if (k > 0 && bases[sorted[k]] != bases[sorted[k - 1]]) ++r;
            rank[sorted[k]] = r;
        }
    }
    UsedMarks used;
    used.enums.assign(contract.Enums.size(), 0);
    used.models.assign(contract.Models.size(), 0);
    const emitter::TypePlan plan(
        index, [&](std::size_t mi) -> const emitter::ContractIndex::Reach& {
            return index.reach(contract.Modules[mi]).shared;
        });
    std::vector<Reexport> reexports;
    const std::vector<char> written = emitter::TypesFilesWritten(contract, selection);
    for (std::size_t mi = 0; mi < contract.Modules.size(); ++mi) {
        if (!written[mi]) continue;
        const emitter::ModuleTypes& mt = plan.Of(mi);
        reexports.clear();
        for (const auto& b : mt.borrowed)
            reexports.push_back({rank[b.owner], bases[b.owner],
                                 b.isEnum ? contract.Enums[b.pos].Name : contract.Models[b.pos].Name, b.isEnum, b.pos});
        std::string out;
        out.reserve(256 + 64 * reexports.size() + 256 * mt.models.size() + 96 * mt.enums.size());
        renderTypesFile(out, index, mt, reexports, used);
        if (auto st = sink.Write(modules[mi].TypesFile(), std::move(out)); !st.ok()) return st;
    }

    std::string index_ts(kBanner);
    index_ts.reserve(kBanner.size() + 32 * bases.size() + 16);
    for (std::string_view base : bases) emitter::Append(index_ts, "export * from './", base, "';\n");
    // Without modules the index would not be a module either, and the root
    // barrel's `export * from './types'` would not compile.
    if (bases.empty()) index_ts += "export {};\n";
    return sink.Write("types/index.ts", std::move(index_ts));
}

}  // namespace zarn::node
