// What each module reaches, worked out once per run from the shared index.
#include <algorithm>
#include <iterator>

#include "backends/node/node.h"
#include "emitter/tshelpers/tshelpers.h"

namespace zarn::node {

// Runs the per-run analysis in the constructor, after the base index exists, so later lookups by
// module or type only read stored results.
Index::Index(const ast::AST& contract)
    : emitter::ContractIndex(contract), names_(contract), loosened_(tshelpers::LoosenedFields(*this)) {
    reach_.reserve(contract.Modules.size());
    for (const auto& module : contract.Modules) {
        ModuleReach r;
        r.shared = ReachOf(module);
        r.enums.reserve(r.shared.usedEnums.size() + r.shared.actionEnums.size());
        // set_union needs both lists ascending and keeps a shared position once: {1, 3} with {3,
        // 4} gives {1, 3, 4}.
        std::set_union(r.shared.usedEnums.begin(), r.shared.usedEnums.end(), r.shared.actionEnums.begin(),
                       r.shared.actionEnums.end(), std::back_inserter(r.enums));
        r.models = r.shared.models;
        reach_.push_back(std::move(r));
    }
}

const std::string& Index::schema(const TypeRef& t) const {
    static const std::string kNone;
    if (t.model != npos) return names_.modelSchemas[t.model];
    if (t.enm != npos) return names_.enumSchemas[t.enm];
    return kNone;
}

// The position comes from the module's address, so pass an element of the indexed contract's own
// Modules, not a copy.
const ModuleReach& Index::reach(const ast::Module& module) const { return reach_[position(module)]; }

}  // namespace zarn::node
