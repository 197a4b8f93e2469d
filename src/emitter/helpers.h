// Facts about a contract that every emitter needs: path parameters, router
// path syntaxes, middleware names and the types a module reaches.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "contract/ast.h"

namespace zarn::emitter {

// A path parameter is ":" followed by [a-zA-Z_][a-zA-Z0-9_]*.
std::vector<std::string> ExtractPathParams(std::string_view path);
std::string ToOpenAPIPath(std::string_view path);  // :id -> {id}

// Middleware names of a module in order of first appearance.
std::vector<std::string> CollectModuleMiddleware(const ast::Module& module);

using NameSet = std::unordered_set<std::string>;

// What a module reaches, as ContractIndex answers it (UsedEnums, UsedTypes
// there). Each call indexes the whole contract, so an emitter asking about
// many modules builds one ContractIndex instead.
// Enums used by fields of the models the module reaches.
NameSet CollectUsedEnums(const ast::AST& contract, const ast::Module& module);
// Action types, then reachable models with their field types, then used enums.
std::vector<std::string> CollectUsedTypes(const ast::AST& contract, const ast::Module& module);


}  // namespace zarn::emitter
