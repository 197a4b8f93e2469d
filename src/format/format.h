// The one layout of a contract file, as `zarn fmt` prints it: two-space
// indentation, the `name: type` columns of a block aligned, one blank line
// between declarations, imports first, every comment kept where it was.
// Formatting changes layout only: the parsed contract is the same before and
// after, and formatting a formatted file changes nothing.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "contract/lexer.h"

namespace zarn::format {

// Result of formatting one file: its text, or where it failed to parse
// (a file that does not parse is not formatted).
struct Formatted {
    bool ok = false;
    std::string text;
    lexer::SyntaxError error;
};

Formatted Format(std::string_view source);

}  // namespace zarn::format
