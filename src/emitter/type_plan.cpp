/*
 * Splits a contract's enums and models among its modules in one pass, and marks the types files a
 * partial run writes. Owner tables start at npos; the first module to reach a type stores its
 * position there, and later modules read it back to record a borrow.
 */
#include "emitter/type_plan.h"

#include <algorithm>
#include <iterator>

#include "emitter/emitter.h"

namespace zarn::emitter {

TypePlan::TypePlan(const ContractIndex& index)
    : TypePlan(index, [&index, r = ContractIndex::Reach{}](std::size_t mi) mutable -> const ContractIndex::Reach& {
          // Each call overwrites the one r, so a returned reference is good only until the next
          // call; the delegated constructor finishes one module before asking for another.
          r = index.ReachOf(index.Contract().Modules[mi]);
          return r;
      }) {}

TypePlan::TypePlan(const ContractIndex& index,
                   const std::function<const ContractIndex::Reach&(std::size_t)>& reachOf) {
    const ast::AST& contract = index.Contract();
    constexpr std::size_t none = ContractIndex::npos;
    enumOwner_.assign(contract.Enums.size(), none);
    modelOwner_.assign(contract.Models.size(), none);
    modules_.resize(contract.Modules.size());
    std::vector<std::size_t> enums;
    for (std::size_t mi = 0; mi < contract.Modules.size(); ++mi) {
        const ContractIndex::Reach& r = reachOf(mi);
        enums.clear();
        // Both inputs must be sorted. {1, 3} and {3, 4} give 1, 3, 4; a repeated 3 would make the
        // module borrow from itself.
        std::set_union(r.usedEnums.begin(), r.usedEnums.end(), r.actionEnums.begin(), r.actionEnums.end(),
                       std::back_inserter(enums));
        ModuleTypes& mt = modules_[mi];
        for (std::size_t p : enums) {
            if (enumOwner_[p] == none) {
                enumOwner_[p] = mi;
                mt.enums.push_back(p);
            } else {
                mt.borrowed.push_back({enumOwner_[p], true, p});
            }
        }
        for (std::size_t p : r.models) {
            if (modelOwner_[p] == none) {
                modelOwner_[p] = mi;
                mt.models.push_back(p);
            } else {
                mt.borrowed.push_back({modelOwner_[p], false, p});
            }
        }
    }
}

std::vector<char> TypesFilesWritten(const ast::AST& contract, const ModuleSelection& selection) {
    std::vector<char> written(contract.Modules.size(), 0);
    bool after = false;
    for (std::size_t mi = 0; mi < written.size(); ++mi) {
        const bool selected = selection.contains(contract.Modules[mi].Name);
        // Once set, after stays set: selecting only B of A, B, C gives 0, 1, 1.
        after = after || selected;
        written[mi] = selected || after;
    }
    return written;
}

}  // namespace zarn::emitter
