// The contract questions the backend asks per module, answered from indexes
// built once per run (see Analysis in python.h). Every field's types are
// resolved to contract positions up front, so walking a module's reach costs
// only what it reaches. On a validated contract (names unique) the results
// equal the shared helpers'; python_emitter_test compares them.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "backends/python/python.h"

namespace zarn::python {

Analysis::Analysis(const ast::AST& contract) : contract_(contract) {
    const auto& models = contract.Models;
    modelPos_.reserve(models.size());
    enumPos_.reserve(contract.Enums.size());
    // Both position tables must be complete before the loop below resolves any name, since a model
    // may refer to one declared later.
    for (std::size_t i = 0; i < models.size(); ++i) modelPos_[models[i].Name] = i;
    for (std::size_t i = 0; i < contract.Enums.size(); ++i) enumPos_[contract.Enums[i].Name] = i;

    fields_.resize(models.size());
    // npos stands for no parent, and equally for a parent the contract does not declare.
    parent_.assign(models.size(), npos);
    for (std::size_t i = 0; i < models.size(); ++i) {
        if (!models[i].Extends.empty()) parent_[i] = modelPos(models[i].Extends);
        fields_[i].reserve(models[i].Fields.size());
        for (const auto& f : models[i].Fields) {
            FieldRef r;
            // A type is looked up as model and as enum; a scalar is neither and leaves npos in
            // both.
            r.typeModel = modelPos(f.Type);
            r.typeEnum = enumPos(f.Type);
            if (f.IsMap) {
                r.mapModel = modelPos(f.MapValueType);
                r.mapEnum = enumPos(f.MapValueType);
            }
            fields_[i].push_back(r);
        }
    }
    // Zero never equals a live epoch, because reach raises the epoch before its first comparison.
    modelMark_.assign(models.size(), 0);
    enumMark_.assign(contract.Enums.size(), 0);
}

std::size_t Analysis::modelPos(std::string_view name) const {
    auto it = modelPos_.find(name);
    return it == modelPos_.end() ? npos : it->second;
}

std::size_t Analysis::enumPos(std::string_view name) const {
    auto it = enumPos_.find(name);
    return it == enumPos_.end() ? npos : it->second;
}

// Although const, this changes the shared marks and epoch, so two calls on one Analysis must not
// overlap.
Analysis::Reach Analysis::reach(const ast::Module& module) const {
    // Raising the epoch makes all earlier marks stale at once, which spares clearing them for each
    // module.
    if (++epoch_ == 0) {  // wrapped: forget every old mark
        std::fill(modelMark_.begin(), modelMark_.end(), 0);
        std::fill(enumMark_.begin(), enumMark_.end(), 0);
        epoch_ = 1;
    }
    Reach r;
    // Marks a model before it is expanded, so cycles end and each model is listed once.
    auto visit = [&](std::size_t p) {
        if (p == npos || modelMark_[p] == epoch_) return;
        modelMark_[p] = epoch_;
        r.models.push_back(p);
    };
    for (const auto& a : module.Actions) {
        for (const std::string* name : {&a.Input, &a.Output, &a.Query}) {
            if (name->empty()) continue;
            visit(modelPos(*name));
            // Enums an action names directly are kept apart from usedEnums, which holds only those
            // found through fields.
            if (std::size_t e = enumPos(*name); e != npos) r.actionEnums.push_back(e);
        }
    }
    // r.models doubles as the work list: everything after `next` is unexpanded.
    for (std::size_t next = 0; next < r.models.size(); ++next) {
        const std::size_t p = r.models[next];
        visit(parent_[p]);
        for (const FieldRef& f : fields_[p]) {
            visit(f.typeModel);
            visit(f.mapModel);
        }
    }
    for (std::size_t p : r.models) {
        for (const FieldRef& f : fields_[p]) {
            for (std::size_t e : {f.typeEnum, f.mapEnum}) {
                if (e == npos || enumMark_[e] == epoch_) continue;
                enumMark_[e] = epoch_;
                r.usedEnums.push_back(e);
            }
        }
    }
    // Positions sort into contract order, so the result does not depend on the order in which
    // actions led to the models.
    std::sort(r.models.begin(), r.models.end());
    std::sort(r.usedEnums.begin(), r.usedEnums.end());
    std::sort(r.actionEnums.begin(), r.actionEnums.end());
    // Enums named by actions were added without a mark, so repeats are removed here; unique needs
    // them sorted first.
    r.actionEnums.erase(std::unique(r.actionEnums.begin(), r.actionEnums.end()), r.actionEnums.end());
    return r;
}

emitter::NameSet Analysis::transitiveModels(const ast::Module& module) const {
    emitter::NameSet out;
    for (const auto& a : module.Actions) {
        for (const std::string* name : {&a.Input, &a.Output, &a.Query}) {
            // Action types go in by name whatever they are, so a scalar or enum name can stand in
            // this set too.
            if (!name->empty()) out.insert(*name);
        }
    }
    for (std::size_t p : reach(module).models) out.insert(contract_.Models[p].Name);
    return out;
}

emitter::NameSet Analysis::usedEnums(const ast::Module& module) const {
    emitter::NameSet out;
    for (std::size_t e : reach(module).usedEnums) out.insert(contract_.Enums[e].Name);
    return out;
}

std::vector<std::string> Analysis::usedTypes(const ast::Module& module) const {
    std::vector<std::string> out;
    // Holds views of the contract's own strings, so names passed to list must not be temporaries.
    std::unordered_set<std::string_view> listed;
    auto list = [&](const std::string& name) {
        if (listed.insert(name).second) out.push_back(name);
    };
    // The actions' types come first in their order of use, then each reached model followed by its
    // field types, then the enums; a name keeps its first place.
    for (const auto& a : module.Actions) {
        for (const std::string* name : {&a.Input, &a.Output, &a.Query}) {
            if (!name->empty() && !emitter::IsPrimitive(*name)) list(*name);
        }
    }
    const Reach r = reach(module);
    for (std::size_t p : r.models) {
        const ast::Model& m = contract_.Models[p];
        list(m.Name);
        for (std::size_t i = 0; i < m.Fields.size(); ++i) {
            // A map's value type needs no test here: reach has already put it among its models or
            // enums.
            if (fields_[p][i].typeModel != npos || fields_[p][i].typeEnum != npos) list(m.Fields[i].Type);
        }
    }
    for (std::size_t e : r.usedEnums) list(contract_.Enums[e].Name);
    return out;
}

}  // namespace zarn::python
