// The validator checks a merged contract and reports every problem it finds,
// in a fixed order, as messages that start with their location.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "contract/ast.h"

namespace zarn::validator {

std::vector<std::string> Validate(const ast::AST& contract);

// loc gives "file.zarn:12: ", "line 12: " or "" for a declaration.
std::string loc(const std::string& sourceFile, std::int64_t line);

// levenshtein is the byte-wise edit distance.
std::size_t levenshtein(std::string_view a, std::string_view b);

// findSuggestion returns the closest candidate, compared without case, when
// it lies within half the name's length; otherwise "".
std::string findSuggestion(std::string_view name, const std::vector<std::string>& candidates);

}  // namespace zarn::validator
