// The contract questions the backend asks per module, answered from indexes
// built once per run (see Analysis in python.h). On a validated contract
// (names unique) the results equal the shared helpers'; python_emitter_test
// compares them.
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "backends/python/python.h"

namespace zarn::python {

Analysis::Analysis(const ast::AST& contract) : contract_(contract) {
    models_.reserve(contract.Models.size());
    modelPos_.reserve(contract.Models.size());
    enumPos_.reserve(contract.Enums.size());
    for (std::size_t i = 0; i < contract.Models.size(); ++i) {
        models_[contract.Models[i].Name] = &contract.Models[i];
        modelPos_.emplace(contract.Models[i].Name, i);
    }
    for (std::size_t i = 0; i < contract.Enums.size(); ++i) enumPos_.emplace(contract.Enums[i].Name, i);
}

std::size_t Analysis::modelPos(std::string_view name) const {
    auto it = modelPos_.find(name);
    return it == modelPos_.end() ? npos : it->second;
}

std::size_t Analysis::enumPos(std::string_view name) const {
    auto it = enumPos_.find(name);
    return it == enumPos_.end() ? npos : it->second;
}

emitter::NameSet Analysis::transitiveModels(const ast::Module& module) const {
    emitter::NameSet result;
    std::deque<std::string_view> work;
    for (const auto& a : module.Actions) {
        if (!a.Input.empty()) work.push_back(a.Input);
        if (!a.Output.empty()) work.push_back(a.Output);
        if (!a.Query.empty()) work.push_back(a.Query);
    }
    while (!work.empty()) {
        std::string_view name = work.front();
        work.pop_front();
        if (!result.emplace(name).second) continue;
        auto it = models_.find(name);
        if (it == models_.end()) continue;
        const ast::Model& m = *it->second;
        if (!m.Extends.empty() && result.count(m.Extends) == 0) work.push_back(m.Extends);
        for (const auto& f : m.Fields) {
            if (models_.count(f.Type) > 0 && result.count(f.Type) == 0) work.push_back(f.Type);
            if (f.IsMap && models_.count(f.MapValueType) > 0 && result.count(f.MapValueType) == 0)
                work.push_back(f.MapValueType);
        }
    }
    return result;
}

emitter::NameSet Analysis::usedEnums(const emitter::NameSet& reached) const {
    emitter::NameSet used;
    for (const std::string& name : reached) {
        auto it = models_.find(name);
        if (it == models_.end()) continue;
        for (const auto& f : it->second->Fields) {
            if (enumPos(f.Type) != npos) used.insert(f.Type);
            if (f.IsMap && enumPos(f.MapValueType) != npos) used.insert(f.MapValueType);
        }
    }
    return used;
}

std::vector<std::string> Analysis::usedTypes(const ast::Module& module) const {
    std::vector<std::string> out;
    emitter::NameSet listed;
    auto list = [&](const std::string& name) {
        if (listed.insert(name).second) out.push_back(name);
    };
    for (const auto& a : module.Actions) {
        for (const std::string* name : {&a.Input, &a.Output, &a.Query}) {
            if (!name->empty() && !emitter::IsPrimitive(*name)) list(*name);
        }
    }

    const emitter::NameSet reached = transitiveModels(module);
    std::vector<std::size_t> models;
    for (const std::string& n : reached) {
        if (std::size_t p = modelPos(n); p != npos) models.push_back(p);
    }
    std::sort(models.begin(), models.end());
    for (std::size_t p : models) {
        const ast::Model& m = contract_.Models[p];
        list(m.Name);
        for (const auto& f : m.Fields) {
            if (modelPos(f.Type) != npos) list(f.Type);
            if (enumPos(f.Type) != npos) list(f.Type);
        }
    }

    std::vector<std::size_t> enums;
    for (const std::string& n : usedEnums(reached)) {
        if (std::size_t p = enumPos(n); p != npos) enums.push_back(p);
    }
    std::sort(enums.begin(), enums.end());
    for (std::size_t p : enums) list(contract_.Enums[p].Name);
    return out;
}

}  // namespace zarn::python
