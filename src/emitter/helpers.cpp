#include "emitter/helpers.h"

#include <algorithm>
#include <cstddef>

#include "emitter/contract_index.h"
#include "emitter/path_template.h"
#include "contract/scalars.h"

namespace zarn::emitter {
std::vector<std::string> ExtractPathParams(std::string_view path) { return PathTemplate(path).Params(); }

std::string ToOpenAPIPath(std::string_view path) { return PathTemplate(path).Render("{", "}"); }

std::vector<std::string> CollectModuleMiddleware(const ast::Module& module) {
    // A module names a few middleware, looked up in the list itself; a set
    // takes over when it names many.
    constexpr std::size_t kFew = 16;
    std::vector<std::string_view> names;
    std::unordered_set<std::string_view> seen;
    for (const auto& action : module.Actions) {
        for (const auto& name : action.Middleware) {
            bool fresh;
            if (names.size() < kFew) {
                fresh = std::find(names.begin(), names.end(), name) == names.end();
            } else {
                if (seen.empty()) seen.insert(names.begin(), names.end());
                fresh = seen.insert(name).second;
            }
            if (fresh) names.push_back(name);
        }
    }
    return {names.begin(), names.end()};
}

// The reach questions have one answer, ContractIndex's. These forms build
// the index for a single question; a run that asks about many modules
// keeps one index instead.
NameSet CollectUsedEnums(const ast::AST& contract, const ast::Module& module) {
    return ContractIndex(contract).UsedEnums(module);
}

std::vector<std::string> CollectUsedTypes(const ast::AST& contract, const ast::Module& module) {
    return ContractIndex(contract).UsedTypes(module);
}


}  // namespace zarn::emitter
