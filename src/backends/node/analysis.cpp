#include <algorithm>
#include <unordered_set>

#include "backends/node/node.h"
#include "emitter/helpers.h"

namespace zarn::node {
namespace {

// reachFlags marks, by contract position, the models reachable from the
// module's actions (through inputs, outputs, queries, parents, field types
// and map value types), the enums their fields use and the enums the
// actions name.
void reachFlags(const Index& index, const ast::Module& module, std::vector<char>& models,
                std::vector<char>& enums, std::vector<int>& modelList) {
    const auto& contract = index.contract;
    models.assign(contract.Models.size(), 0);
    enums.assign(contract.Enums.size(), 0);
    std::vector<int> work;
    auto push = [&](std::string_view name) {
        // An enum named directly as an action's type is declared with the
        // module's types as well: its service method and client function
        // refer to it by name.
        if (int e = index.enumPos(name); e >= 0) enums[static_cast<std::size_t>(e)] = 1;
        int p = index.modelPos(name);
        if (p >= 0 && !models[static_cast<std::size_t>(p)]) {
            models[static_cast<std::size_t>(p)] = 1;
            work.push_back(p);
        }
    };
    for (const auto& a : module.Actions) {
        push(a.Input);
        push(a.Output);
        push(a.Query);
    }
    while (!work.empty()) {
        int p = work.back();
        work.pop_back();
        modelList.push_back(p);
        const ast::Model& m = contract.Models[static_cast<std::size_t>(p)];
        if (!m.Extends.empty()) push(m.Extends);
        for (const auto& f : m.Fields) {
            push(f.Type);
            if (f.IsMap) push(f.MapValueType);
        }
    }
    std::sort(modelList.begin(), modelList.end());
}

}  // namespace

Reach reachOf(const Index& index, const ast::Module& module) {
    std::vector<char> models, enums;
    Reach r;
    reachFlags(index, module, models, enums, r.models);
    for (std::size_t i = 0; i < enums.size(); ++i)
        if (enums[i]) r.enums.push_back(static_cast<int>(i));
    return r;
}

std::vector<std::string> usedTypes(const Index& index, const ast::Module& module) {
    std::vector<std::string> out;
    std::unordered_set<std::string_view> listed;
    auto list = [&](const std::string& name) {
        if (listed.insert(name).second) out.push_back(name);
    };
    for (const auto& a : module.Actions) {
        for (const std::string* name : {&a.Input, &a.Output, &a.Query})
            if (!name->empty() && !emitter::IsPrimitive(*name)) list(*name);
    }
    const Reach r = reachOf(index, module);
    for (int p : r.models) {
        const ast::Model& m = index.contract.Models[static_cast<std::size_t>(p)];
        list(m.Name);
        for (const auto& f : m.Fields) {
            if (index.modelPos(f.Type) >= 0 || index.enumPos(f.Type) >= 0) list(f.Type);
        }
    }
    for (int p : r.enums) list(index.contract.Enums[static_cast<std::size_t>(p)].Name);
    return out;
}

}  // namespace zarn::node
