/*
 * The constructor resolves the contract's type names once, to positions in its model and enum
 * lists, and keeps them in flat arrays cut up by start offsets, so that later queries follow
 * numbers instead of text. ReachOf is the central query: it spreads from a module's actions over
 * parents and field types, and TransitiveModels, UsedEnums and UsedTypes turn its positions back
 * into names. These walks share mutable marks stamped with an epoch; starting a walk takes a new
 * epoch and so voids the marks of the one before.
 */
#include "emitter/contract_index.h"

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <utility>

#include "contract/scalars.h"

namespace zarn::emitter {
namespace {

// indexNames records every name of a declaration list in the slot of its
// kind (model or enum) of the name's entry, as its last position, and links
// each declaration to the previous one of the same name (npos for the
// first). It tells whether any name is declared more than once, and through
// scalarNamed whether a declaration takes a scalar's name.
template <typename Decl>
bool indexNames(const std::vector<Decl>& decls, NameIndex<ContractIndex::TypeRef>& names,
                std::size_t ContractIndex::TypeRef::*slot, std::vector<std::size_t>& earlier, bool& scalarNamed) {
    bool repeated = false;
    scalarNamed = false;
    earlier.assign(decls.size(), ContractIndex::npos);
    for (std::size_t i = 0; i < decls.size(); ++i) {
        scalarNamed |= ast::IsScalar(decls[i].Name);
        // A name's entry is shared by both kinds, so indexing the enums later fills the other slot
        // and leaves the model position intact.
        std::size_t& pos = names[decls[i].Name].*slot;
        if (pos != ContractIndex::npos) {
            // For a name declared at 0, 2 and 5, earlier[5] is 2, earlier[2] is 0 and the entry
            // ends at 5, so the chain runs from the last declaration backwards.
            earlier[i] = pos;
            repeated = true;
        }
        pos = i;
    }
    return repeated;
}

}  // namespace

ContractIndex::ContractIndex(const ast::AST& contract) : contract_(contract) {
    const auto& models = contract.Models;
    names_.reserve(models.size() + contract.Enums.size());
    // Both calls must come before the first Resolve, which reads names_ and the two scalar flags.
    modelRedeclared_ = indexNames(models, names_, &TypeRef::model, earlierModel_, scalarModel_);
    enumRedeclared_ = indexNames(contract.Enums, names_, &TypeRef::enm, earlierEnum_, scalarEnum_);

    std::size_t fieldCount = 0;
    for (const auto& m : models) fieldCount += m.Fields.size();
    fieldRefs_.reserve(fieldCount);
    fieldStart_.reserve(models.size() + 1);
    parent_.assign(models.size(), npos);
    for (std::size_t i = 0; i < models.size(); ++i) {
        const ast::Model& m = models[i];
        fieldStart_.push_back(fieldRefs_.size());
        // A parent name that no model declares also gives npos, so such a model counts as a root.
        if (!m.Extends.empty()) parent_[i] = ModelPos(m.Extends);
        for (const auto& f : m.Fields)
            fieldRefs_.push_back({Resolve(f.Type), f.IsMap ? Resolve(f.MapValueType) : TypeRef{}, f.IsMap});
    }
    // The closing offset lets Fields read fieldStart_[model + 1] for the last model too.
    fieldStart_.push_back(fieldRefs_.size());
    // The inheritance forest, children grouped by parent in ascending order.
    childStart_.assign(models.size() + 1, 0);
    // A counting sort by parent: counts go one slot to the right, and the running sum turns them
    // into start offsets. Parents {npos, 0, 0, 1} count as {0, 2, 1, 0, 0}, which sums to {0, 2,
    // 3, 3, 3}; model 0 then owns slots 0 and 1 of childList_, and model 1 owns slot 2.
    for (std::size_t p : parent_)
        if (p != npos) ++childStart_[p + 1];
    for (std::size_t i = 0; i < models.size(); ++i) childStart_[i + 1] += childStart_[i];
    childList_.resize(childStart_.back());
    // A copy of the starts serves as write cursors, because childStart_ itself must keep its
    // values. Taking the models in ascending order keeps each group ascending.
    std::vector<std::size_t> filled(childStart_.begin(), childStart_.end() - 1);
    for (std::size_t i = 0; i < models.size(); ++i)
        if (parent_[i] != npos) childList_[filled[parent_[i]]++] = i;

    std::size_t actionCount = 0;
    for (const auto& module : contract.Modules) actionCount += module.Actions.size();
    actionRefs_.reserve(3 * actionCount);
    actionStart_.reserve(contract.Modules.size() + 1);
    for (const auto& module : contract.Modules) {
        actionStart_.push_back(actionRefs_.size());
        // Empty names get an entry as well, so the refs of action ai sit at 3 * ai whatever it
        // leaves out.
        for (const auto& a : module.Actions)
            for (const std::string* name : {&a.Input, &a.Output, &a.Query})
                actionRefs_.push_back(name->empty() ? TypeRef{} : Resolve(*name));
    }
    actionStart_.push_back(actionRefs_.size());
    enumAsModel_.reserve(contract.Enums.size());
    for (const auto& e : contract.Enums) enumAsModel_.push_back(ModelPos(e.Name));

    // nextEpoch increments before it returns, so 0 is never a current epoch and means unmarked.
    modelMark_.assign(models.size(), 0);
    enumMark_.assign(contract.Enums.size(), 0);
}

// A name declared as both a model and an enum comes back with both positions set; callers decide
// which one counts.
ContractIndex::TypeRef ContractIndex::Resolve(std::string_view name) const {
    // Most field types are scalars: no lookup finds them unless a model or
    // enum takes a scalar's name.
    if (!scalarModel_ && !scalarEnum_ && ast::IsScalar(name)) return {};
    const TypeRef* found = names_.find(name);
    return found == nullptr ? TypeRef{} : *found;
}

std::size_t ContractIndex::ModelPos(std::string_view name) const { return Resolve(name).model; }

std::size_t ContractIndex::EnumPos(std::string_view name) const { return Resolve(name).enm; }

const ast::Model* ContractIndex::FindModel(std::string_view name) const {
    std::size_t p = ModelPos(name);
    return p == npos ? nullptr : &contract_.Models[p];
}

const ast::Enum* ContractIndex::FindEnum(std::string_view name) const {
    std::size_t p = EnumPos(name);
    return p == npos ? nullptr : &contract_.Enums[p];
}

unsigned ContractIndex::nextEpoch() const {
    if (++epoch_ == 0) {  // wrapped: forget every old mark
        std::fill(modelMark_.begin(), modelMark_.end(), 0);
        std::fill(enumMark_.begin(), enumMark_.end(), 0);
        // Epoch 0 is skipped because the marks just cleared hold 0 and would all look current.
        epoch_ = 1;
    }
    return epoch_;
}

template <typename Fn>
void ContractIndex::forEachDeclaration(const std::vector<std::size_t>& ps, const std::vector<std::size_t>& earlier,
                                       bool anyEarlier, Fn fn) const {
    // Without redeclarations each position stands for itself, and ps is passed on in the order
    // given, so callers must hand it in ascending.
    if (!anyEarlier) {
        for (std::size_t p : ps) fn(p, p);
        return;
    }
    std::vector<std::pair<std::size_t, std::size_t>> all;  // (declaration, last declaration)
    for (std::size_t p : ps)
        for (std::size_t q = p; q != npos; q = earlier[q]) all.emplace_back(q, p);
    // Chains of different names can interleave: with 3 following 0 and 4 following 1, the pairs
    // are collected as 3, 0, 4, 1 and must be visited as 0, 1, 3, 4.
    std::sort(all.begin(), all.end());
    for (const auto& [q, p] : all) fn(q, p);
}

std::span<const ContractIndex::TypeRef> ContractIndex::ActionTypes(const ast::Module& module) const {
    const auto& modules = contract_.Modules;
    // std::less orders even pointers into unrelated objects, which the built-in comparison does
    // not promise. The subtraction below is defined only once the module is known to lie in the
    // array.
    std::less<const ast::Module*> before;
    if (modules.empty() || before(&module, modules.data()) || !before(&module, modules.data() + modules.size()))
        return {};
    const auto i = static_cast<std::size_t>(&module - modules.data());
    return {actionRefs_.data() + actionStart_[i], actionStart_[i + 1] - actionStart_[i]};
}

ContractIndex::Reach ContractIndex::ReachOf(const ast::Module& module) const {
    const unsigned epoch = nextEpoch();
    Reach r;
    // Marking on first sight lets a model enter r.models once, which also ends the walk when
    // models refer to each other in a cycle.
    auto visit = [&](std::size_t p) {
        if (p == npos || modelMark_[p] == epoch) return;
        modelMark_[p] = epoch;
        r.models.push_back(p);
    };
    const auto refs = ActionTypes(module);
    for (std::size_t ai = 0; ai < module.Actions.size(); ++ai) {
        const ast::Action& a = module.Actions[ai];
        for (int k = 0; k < 3; ++k) {
            const std::string& name = k == 0 ? a.Input : k == 1 ? a.Output : a.Query;
            if (name.empty()) continue;
            // A module from outside the contract has no stored refs, so its names are resolved
            // here.
            const TypeRef t = refs.empty() ? Resolve(name) : refs[3 * ai + k];
            visit(t.model);
            if (t.enm != npos) r.actionEnums.push_back(t.enm);
        }
    }
    // r.models doubles as the work list: everything after `next` is unexpanded.
    for (std::size_t next = 0; next < r.models.size(); ++next) {
        // The position is copied out because visit may grow r.models and move its storage.
        const std::size_t p = r.models[next];
        visit(parent_[p]);
        for (const FieldRef& f : Fields(p)) {
            visit(f.type.model);
            visit(f.mapValue.model);
        }
    }
    // The models were found in walk order; contract order is what Reach promises and what
    // forEachDeclaration needs.
    std::sort(r.models.begin(), r.models.end());
    // A name declared twice is followed through its last declaration only,
    // but the enums of every declaration's fields count.
    forEachDeclaration(r.models, earlierModel_, modelRedeclared_, [&](std::size_t q, std::size_t) {
        for (const FieldRef& f : Fields(q)) {
            for (std::size_t e : {f.type.enm, f.mapValue.enm}) {
                // Enums have marks of their own, so the epoch of the model walk serves here too.
                if (e == npos || enumMark_[e] == epoch) continue;
                enumMark_[e] = epoch;
                r.usedEnums.push_back(e);
            }
        }
    });
    std::sort(r.usedEnums.begin(), r.usedEnums.end());
    std::sort(r.actionEnums.begin(), r.actionEnums.end());
    // unique drops only neighbouring repeats, so it depends on the sort before it.
    r.actionEnums.erase(std::unique(r.actionEnums.begin(), r.actionEnums.end()), r.actionEnums.end());
    return r;
}

std::vector<const ast::Field*> ContractIndex::EffectiveFields(std::size_t model) const {
    std::vector<std::size_t> chain;
    // A chain without a cycle holds at most as many models as the contract, so the size limit cuts
    // only cycles. Models repeated by then add no extra fields, since fields are matched by name
    // below.
    for (std::size_t p = model; p != npos && chain.size() <= contract_.Models.size(); p = parent_[p])
        chain.push_back(p);
    std::vector<const ast::Field*> out;
    std::unordered_map<std::string_view, std::size_t> at;  // field name -> place in out
    // Going from the root down lets nearer declarations replace farther ones: a base with id and
    // name and a child with name and age give id, the child's name, age.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const auto& f : contract_.Models[*it].Fields) {
            auto [slot, fresh] = at.try_emplace(f.Name, out.size());
            if (fresh)
                out.push_back(&f);
            else
                out[slot->second] = &f;
        }
    }
    return out;
}

NameSet ContractIndex::TransitiveModels(const ast::Module& module) const {
    NameSet out;
    for (const auto& a : module.Actions) {
        // Names go in as written, before any lookup, which is how scalars and undeclared names get
        // into the set.
        for (const std::string* name : {&a.Input, &a.Output, &a.Query})
            if (!name->empty()) out.insert(*name);
    }
    for (std::size_t p : ReachOf(module).models) {
        const ast::Model& m = contract_.Models[p];
        out.insert(m.Name);
        if (!m.Extends.empty()) out.insert(m.Extends);
    }
    return out;
}

NameSet ContractIndex::UsedEnums(const ast::Module& module) const {
    NameSet out;
    for (std::size_t e : ReachOf(module).usedEnums) out.insert(contract_.Enums[e].Name);
    return out;
}

std::vector<std::string> ContractIndex::UsedTypes(const ast::Module& module) const {
    // The reach is complete before UsedTypeNames starts its own epoch, and it holds plain
    // positions, so losing the marks does no harm.
    const std::vector<std::string_view> names = UsedTypeNames(module, ReachOf(module));
    return {names.begin(), names.end()};
}

std::vector<std::string_view> ContractIndex::UsedTypeNames(const ast::Module& module, const Reach& r) const {
    // The marks now tell which names are listed. A name is known by the
    // last declaration of the model it names, else by that of the enum it
    // names; a name that is neither is kept as text.
    const unsigned epoch = nextEpoch();
    std::vector<std::string_view> out;
    std::unordered_set<std::string_view> listedOther;
    auto list = [&](TypeRef t, std::string_view name) {
        bool fresh;
        // The model is tested first, so a name that is both model and enum is tracked by its model
        // mark alone.
        if (t.model != npos) {
            fresh = modelMark_[t.model] != epoch;
            modelMark_[t.model] = epoch;
        } else if (t.enm != npos) {
            fresh = enumMark_[t.enm] != epoch;
            enumMark_[t.enm] = epoch;
        } else {
            fresh = listedOther.insert(name).second;
        }
        if (fresh) out.push_back(name);
    };

    const auto refs = ActionTypes(module);
    for (std::size_t ai = 0; ai < module.Actions.size(); ++ai) {
        const ast::Action& a = module.Actions[ai];
        for (int k = 0; k < 3; ++k) {
            const std::string& name = k == 0 ? a.Input : k == 1 ? a.Output : a.Query;
            // A scalar's name is skipped here even if a model declares it; such a model can still
            // be listed below as a reached one.
            if (!name.empty() && !ast::IsScalar(name)) list(refs.empty() ? Resolve(name) : refs[3 * ai + k], name);
        }
    }
    forEachDeclaration(r.models, earlierModel_, modelRedeclared_, [&](std::size_t q, std::size_t p) {
        const ast::Model& m = contract_.Models[q];
        // Listing under p, the last declaration, gives all declarations of one name the same mark,
        // so the name appears once.
        list({p, npos}, m.Name);
        const auto refs = Fields(q);
        for (std::size_t i = 0; i < refs.size(); ++i) {
            // Map value types need no step here: a model among them is in r.models and an enum in
            // r.usedEnums, so each is listed in its own turn.
            if (refs[i].type.model != npos || refs[i].type.enm != npos) list(refs[i].type, m.Fields[i].Type);
        }
    });
    forEachDeclaration(r.usedEnums, earlierEnum_, enumRedeclared_, [&](std::size_t q, std::size_t p) {
        // Passing the model of the same name makes list check the mark that an earlier mention of
        // this name has set; with the enum position alone the name could appear twice.
        list({enumAsModel_[q], p}, contract_.Enums[q].Name);
    });
    return out;
}

}  // namespace zarn::emitter
