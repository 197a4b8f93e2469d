// What each module reaches, worked out once per run from the shared index.
#include <algorithm>
#include <iterator>

#include "backends/node/node.h"

namespace zarn::node {

Index::Index(const ast::AST& contract) : emitter::ContractIndex(contract) {
    reach_.reserve(contract.Modules.size());
    for (const auto& module : contract.Modules) {
        ContractIndex::Reach shared = ReachOf(module);
        ModuleReach r;
        r.models = std::move(shared.models);
        r.enums.reserve(shared.usedEnums.size() + shared.actionEnums.size());
        std::set_union(shared.usedEnums.begin(), shared.usedEnums.end(), shared.actionEnums.begin(),
                       shared.actionEnums.end(), std::back_inserter(r.enums));
        reach_.push_back(std::move(r));
    }
}

const ModuleReach& Index::reach(const ast::Module& module) const {
    return reach_[static_cast<std::size_t>(&module - Contract().Modules.data())];
}

}  // namespace zarn::node
