// The loader reads a contract project from its entry file: it follows
// imports (relative, alias and whole-folder), reads each file once and merges
// every declaration into one AST. It does not validate.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "contract/ast.h"
#include "support/error.h"

namespace zarn::loader {

using AliasMap = std::map<std::string, std::string>;

struct LoadResult {
    ast::AST contract;               // empty on error
    std::vector<std::string> files;  // absolute paths in the order first entered
    Status error;
};

// Parse loads the project. aliases may be null: then every alias name means
// the folder of that name beside the entry file.
LoadResult Parse(const std::string& entry, const AliasMap* aliases);

}  // namespace zarn::loader
