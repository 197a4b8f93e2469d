// Contract texts placed in generated TypeScript: comments, string and
// template literals, and parameter names. The Node backend and the
// TypeScript client both use these, so a text comes out the same on both
// sides.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarn::tshelpers {

// DocText makes a text safe inside "/** ... */" and "// ..." comments: "*/"
// cannot close the comment and line terminators (U+2028 and U+2029 among
// them) cannot end a line comment early. Everything else is kept as written.
std::string DocText(std::string_view text);

// Quoted renders a text as a single-quoted string literal whose value is
// exactly the text.
std::string Quoted(std::string_view text);

// TemplateText renders a text as the literal part of a `...` template:
// backticks and "$" are escaped besides what Quoted escapes.
std::string TemplateText(std::string_view text);

// IsReservedWord reports whether a word cannot name a parameter in
// strict-mode TypeScript.
bool IsReservedWord(std::string_view word);

// ParamName gives the parameter name of a path parameter: the name itself,
// or the name with "_" appended while it is a reserved word or one of
// `taken` (names the generated code already uses in that scope).
std::string ParamName(const std::string& name, const std::vector<std::string>& taken);

}  // namespace zarn::tshelpers
