// Which module's types file declares each enum and model. The first module
// (in contract order) that uses a type owns it; every later module that
// uses it refers to the owner's declaration. The plan always covers the
// whole contract, so an incremental run splits the types exactly as a full
// run does. Backends that split types per module render this plan.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "emitter/contract_index.h"

namespace zarn::emitter {

class ModuleSelection;

// ModuleTypes is one module's share of the plan. Positions are contract
// positions, ascending.
struct ModuleTypes {
    std::vector<std::size_t> enums;   // enums this module declares
    std::vector<std::size_t> models;  // models this module declares
    // A type the module uses but an earlier module declares.
    struct Borrowed {
        std::size_t owner;  // module position
        bool isEnum;
        std::size_t pos;    // enum or model position
    };
    std::vector<Borrowed> borrowed;  // the enums first, then the models
};

class TypePlan {
public:
    // A module uses the enums its reached models' fields use and those its
    // actions name directly (an output), and the models it reaches.
    explicit TypePlan(const ContractIndex& index);
    // The same plan from each module's reach worked out before: reachOf(mi)
    // is ReachOf of the contract's module mi.
    TypePlan(const ContractIndex& index, const std::function<const ContractIndex::Reach&(std::size_t)>& reachOf);

    const ModuleTypes& Of(std::size_t module) const { return modules_[module]; }
    // The owning module of an enum or model; npos when no module uses it.
    std::size_t EnumOwner(std::size_t pos) const { return enumOwner_[pos]; }
    std::size_t ModelOwner(std::size_t pos) const { return modelOwner_[pos]; }

private:
    std::vector<ModuleTypes> modules_;
    std::vector<std::size_t> enumOwner_, modelOwner_;
};

// TypesFilesWritten marks, by module position, the modules whose types file
// a run of `selection` writes: the selected ones and every module after the
// first of them. A module's share of the plan depends on the modules before
// it, so an edit to one module can move a type into or out of any later
// module's file.
std::vector<char> TypesFilesWritten(const ast::AST& contract, const ModuleSelection& selection);

}  // namespace zarn::emitter
