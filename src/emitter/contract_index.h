// ContractIndex answers the questions emitters ask about a contract (where a
// model or enum is declared, what a field's type names, what a module
// reaches) from lookups built once per run. Asking about a module costs what
// that module reaches, not the size of the contract, so a run over
// thousands of modules stays linear.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "contract/ast.h"
#include "emitter/helpers.h"
#include "support/namehash.h"

namespace zarn::emitter {

class ContractIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // The index refers to the contract, which must outlive it and stay unchanged.
    explicit ContractIndex(const ast::AST& contract);
    ContractIndex(const ContractIndex&) = delete;
    ContractIndex& operator=(const ContractIndex&) = delete;

    const ast::AST& Contract() const { return contract_; }

    // Positions in the contract's model and enum lists; npos for a name that
    // is not declared. Of several declarations of one name the last wins.
    std::size_t ModelPos(std::string_view name) const;
    std::size_t EnumPos(std::string_view name) const;
    const ast::Model* FindModel(std::string_view name) const;
    const ast::Enum* FindEnum(std::string_view name) const;

    // A type name resolved to the model and the enum it names (npos for none).
    struct TypeRef {
        std::size_t model = npos;
        std::size_t enm = npos;
    };
    TypeRef Resolve(std::string_view name) const;

    // A field's Type resolved, and for a map its MapValueType (left
    // unresolved for any other field).
    struct FieldRef {
        TypeRef type;
        TypeRef mapValue;
        bool isMap = false;
    };
    // Fields(p) holds the resolved fields of model p, in declaration order.
    std::span<const FieldRef> Fields(std::size_t model) const {
        return {fieldRefs_.data() + fieldStart_[model], fieldStart_[model + 1] - fieldStart_[model]};
    }
    // Parent(p) is the position of the model p extends; npos for none.
    std::size_t Parent(std::size_t model) const { return parent_[model]; }
    // Children(p) lists the positions of the models that extend p, ascending.
    std::span<const std::size_t> Children(std::size_t model) const {
        return {childList_.data() + childStart_[model], childStart_[model + 1] - childStart_[model]};
    }
    // WalkInheritance walks every inheritance tree that has more than its
    // root, depth first and without recursion: enter(p) as the walk reaches
    // a model, leave(p) once every model below it has been left. Models in
    // an inheritance cycle belong to no tree and are never reached.
    template <typename Enter, typename Leave>
    void WalkInheritance(Enter&& enter, Leave&& leave) const {
        std::vector<std::pair<std::size_t, std::size_t>> stack;  // model, next child
        for (std::size_t root = 0; root < parent_.size(); ++root) {
            if (parent_[root] != npos || Children(root).empty()) continue;
            enter(root);
            stack.push_back({root, 0});
            while (!stack.empty()) {
                const std::size_t x = stack.back().first;
                const auto children = Children(x);
                if (const std::size_t next = stack.back().second; next < children.size()) {
                    ++stack.back().second;
                    enter(children[next]);
                    stack.push_back({children[next], 0});
                    continue;
                }
                leave(x);
                stack.pop_back();
            }
        }
    }
    // EffectiveFields lists a model's fields together with those it inherits,
    // the root ancestor's first; a field a child declares again keeps its
    // ancestor's place and takes the child's declaration. An inheritance
    // cycle ends the walk.
    std::vector<const ast::Field*> EffectiveFields(std::size_t model) const;

    // What a module reaches, as contract positions in ascending order.
    //
    // A model is reached when an action names it as input, output or query,
    // or when a reached model extends it or names it as a field type or map
    // value type. usedEnums are the enums the fields of the reached models
    // use (as type or map value type); actionEnums are the enums an action
    // names directly, which emitters may or may not count as used.
    struct Reach {
        std::vector<std::size_t> models;
        std::vector<std::size_t> usedEnums;
        std::vector<std::size_t> actionEnums;
    };
    // ReachOf works in scratch space of the index: one caller at a time.
    // The module need not belong to the contract.
    Reach ReachOf(const ast::Module& module) const;

    // Every name the module's actions name (any input, output or query,
    // scalars and unknown names included), every model reached from them and
    // every name a reached model extends.
    NameSet TransitiveModels(const ast::Module& module) const;
    // The names of Reach::usedEnums.
    NameSet UsedEnums(const ast::Module& module) const;
    // Without repeats, in this order: the non-scalar names the actions name;
    // then, in contract order, each reached model followed by those of its
    // field types that name a model or enum; then the used enums in
    // contract order.
    std::vector<std::string> UsedTypes(const ast::Module& module) const;
    // UsedTypeNames is UsedTypes from the module's reach worked out before,
    // as views of the contract's names.
    std::vector<std::string_view> UsedTypeNames(const ast::Module& module, const Reach& reach) const;

    // ActionTypes gives the resolved input, output and query of every action
    // of a module of the contract, three per action in that order (an empty
    // name resolves to nothing); empty for a module that is not the
    // contract's.
    std::span<const TypeRef> ActionTypes(const ast::Module& module) const;

private:
    unsigned nextEpoch() const;
    // forEachDeclaration calls fn(q, p) for each declaration q of the names
    // declared last at the ascending positions ps, in ascending order of q.
    // Only a contract that declares a name twice has a q other than p.
    template <typename Fn>
    void forEachDeclaration(const std::vector<std::size_t>& ps, const std::vector<std::size_t>& earlier,
                            bool anyEarlier, Fn fn) const;

    const ast::AST& contract_;
    // Every declared name -> the last model and the last enum of that name.
    NameIndex<TypeRef> names_;
    std::vector<FieldRef> fieldRefs_;      // every model's fields, model after model
    std::vector<std::size_t> fieldStart_;  // model position -> first of its fields; one past the end last
    std::vector<std::size_t> parent_;      // by model position
    std::vector<std::size_t> childStart_;  // model position -> first of its children in childList_
    std::vector<std::size_t> childList_;   // the models extending each model, grouped by parent
    std::vector<TypeRef> actionRefs_;      // every contract module's actions, module after module
    std::vector<std::size_t> actionStart_; // module position -> first of its refs; one past the end last
    std::vector<std::size_t> enumAsModel_; // enum position -> the model of the same name; npos for none
    // The previous declaration of the same name, by position; npos for the first.
    std::vector<std::size_t> earlierModel_, earlierEnum_;
    bool modelRedeclared_ = false, enumRedeclared_ = false;
    // Whether a model or enum takes a scalar's name ("string", ...).
    bool scalarModel_ = false, scalarEnum_ = false;
    // Marks for one walk at a time: a position is marked when it holds the
    // current epoch, so no walk has to clear them.
    mutable std::vector<unsigned> modelMark_, enumMark_;
    mutable unsigned epoch_ = 0;
};

}  // namespace zarn::emitter
