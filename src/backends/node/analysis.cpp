#include <algorithm>
#include <unordered_set>

#include "backends/node/node.h"
#include "emitter/helpers.h"

namespace zarn::node {

std::vector<Reach> computeReach(const Index& index) {
    const auto& contract = index.contract;
    std::vector<Reach> out;
    out.reserve(contract.Modules.size());
    // Marks carry the number of the module that set them, so one pair of
    // arrays serves every module without clearing.
    std::vector<std::size_t> modelMark(contract.Models.size(), 0), enumMark(contract.Enums.size(), 0);
    std::vector<int> work;
    std::size_t stamp = 0;
    for (const auto& module : contract.Modules) {
        ++stamp;
        Reach r;
        // A model is followed through its parent, field types and map value
        // types. An enum counts when a field of a reached model uses it, or
        // when an action names it directly: its service method and client
        // function refer to it by name.
        auto push = [&](Index::TypeRef ref) {
            if (ref.enm >= 0 && enumMark[static_cast<std::size_t>(ref.enm)] != stamp) {
                enumMark[static_cast<std::size_t>(ref.enm)] = stamp;
                r.enums.push_back(ref.enm);
            }
            if (ref.model >= 0 && modelMark[static_cast<std::size_t>(ref.model)] != stamp) {
                modelMark[static_cast<std::size_t>(ref.model)] = stamp;
                work.push_back(ref.model);
            }
        };
        for (const auto& a : module.Actions) {
            push(index.resolve(a.Input));
            push(index.resolve(a.Output));
            push(index.resolve(a.Query));
        }
        while (!work.empty()) {
            int p = work.back();
            work.pop_back();
            r.models.push_back(p);
            push({index.parent(p), -1});
            for (const auto& f : index.fields(p)) {
                push(f.type);
                push(f.mapValue);
            }
        }
        std::sort(r.models.begin(), r.models.end());
        std::sort(r.enums.begin(), r.enums.end());
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<std::string> usedTypes(const Index& index, const ast::Module& module) {
    const auto& contract = index.contract;
    std::vector<std::string> out;
    // Listed models as p, enums as -(e + 1); other names (an action type that
    // names neither) by text.
    std::unordered_set<int> listed;
    std::unordered_set<std::string_view> listedOther;
    auto list = [&](Index::TypeRef ref, const std::string& name) {
        bool fresh = ref.model >= 0   ? listed.insert(ref.model).second
                     : ref.enm >= 0 ? listed.insert(-(ref.enm + 1)).second
                                    : listedOther.insert(name).second;
        if (fresh) out.push_back(name);
    };
    for (const auto& a : module.Actions) {
        for (const std::string* name : {&a.Input, &a.Output, &a.Query})
            if (!name->empty() && !emitter::IsPrimitive(*name)) list(index.resolve(*name), *name);
    }
    const Reach& r = index.reach(module);
    for (int p : r.models) {
        const ast::Model& m = contract.Models[static_cast<std::size_t>(p)];
        list({p, -1}, m.Name);
        const auto& refs = index.fields(p);
        for (std::size_t i = 0; i < refs.size(); ++i) {
            if (refs[i].type.model >= 0 || refs[i].type.enm >= 0) list(refs[i].type, m.Fields[i].Type);
        }
    }
    for (int e : r.enums) list({-1, e}, contract.Enums[static_cast<std::size_t>(e)].Name);
    return out;
}

}  // namespace zarn::node
