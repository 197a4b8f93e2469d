// The validator checks a merged contract and reports every problem it finds,
// in a fixed order, as diagnostics that carry their location as values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "contract/ast.h"

namespace zarn::validator {

// Diagnostic is one problem found in a contract. The location stays apart
// from the message so that printers never have to recover it from the text.
struct Diagnostic {
    std::string File;        // the declaration's SourceFile (absolute when loaded); "" when unknown
    std::int64_t Line = 0;   // 0 or less: no line
    std::string Message;     // without location and suggestion
    std::string Suggestion;  // the "did you mean" candidate, "" when none
    std::int64_t Column = 0; // 1-based, in characters; 0 when only the line is known

    // Text is the diagnostic as one line of text:
    // "user.zarn:5: model \"User\", field \"role\": undefined type \"Rol\" (did you mean \"Role\"?)".
    std::string Text() const;

    bool operator==(const Diagnostic&) const = default;
};

std::vector<Diagnostic> Validate(const ast::AST& contract);

// Messages renders diagnostics as text lines, in order.
std::vector<std::string> Messages(const std::vector<Diagnostic>& diagnostics);

// loc gives "file.zarn:12: ", "line 12: " or "" for a declaration.
std::string loc(const std::string& sourceFile, std::int64_t line);

// levenshtein is the byte-wise edit distance.
std::size_t levenshtein(std::string_view a, std::string_view b);

// findSuggestion returns the closest candidate, compared without case, when
// it lies within half the name's length; otherwise "".
std::string findSuggestion(std::string_view name, const std::vector<std::string>& candidates);

}  // namespace zarn::validator
