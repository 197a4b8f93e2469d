// Contract texts placed in generated TypeScript: comments, string and
// template literals, and parameter names. The Node backend and the
// TypeScript client both use these, so a text comes out the same on both
// sides.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

// The Append forms write the same text at the end of out.
void AppendDocText(std::string& out, std::string_view text);
// AppendDocComment writes a description as a one-line /** ... */ comment
// with its line break, and nothing for an empty one.
void AppendDocComment(std::string& out, std::string_view text);
void AppendQuoted(std::string& out, std::string_view text);
void AppendTemplateText(std::string& out, std::string_view text);

// IsReservedWord reports whether a word cannot name a parameter in
// strict-mode TypeScript.
bool IsReservedWord(std::string_view word);

// IsBuiltinTypeName reports whether a declared type would take the name of
// one of TypeScript's own types or of a global type generated declarations
// rely on (Array, Promise, Record).
bool IsBuiltinTypeName(std::string_view name);

// ParamNames hands out the parameter names of one signature: a path
// parameter keeps its name, or gets "_" appended while that is a reserved
// word or already taken in the scope. From the third "_" on a number takes
// over ("p", "p_", "p__", "p_3", "p_4", ...), so a path that repeats one
// parameter thousands of times still gives names of bounded length.
class ParamNames {
public:
    ParamNames() = default;
    // The names in taken are in use from the start; the list is not copied,
    // so it must outlive this.
    explicit ParamNames(std::span<const std::string> taken) : fixed_(taken) {}
    // Take marks a name the generated code already uses in the scope.
    void Take(std::string name);
    // Next gives the name for a path parameter and marks it taken.
    std::string Next(const std::string& name);

private:
    bool free(const std::string& name) const;
    // A signature has a handful of names, searched in place; a set takes
    // over when a path repeats parameters by the thousand.
    static constexpr std::size_t kSmall = 32;
    std::span<const std::string> fixed_;
    std::vector<std::string> taken_;
    std::unordered_set<std::string> many_;
    std::unordered_map<std::string, std::size_t> numbered_;  // name -> next number to try
};

// ParamName gives the name ParamNames would give with `taken` already taken.
std::string ParamName(const std::string& name, const std::vector<std::string>& taken);

}  // namespace zarn::tshelpers
