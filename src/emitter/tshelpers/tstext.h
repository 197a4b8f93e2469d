// Contract texts placed in generated TypeScript: comments, string and
// template literals, and parameter names. The Node backend and the
// TypeScript client both use these, so a text comes out the same on both
// sides.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "emitter/naming.h"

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

// ParamNames hands out the parameter names of one signature by the shared
// naming policy (emitter::NameClaims): a path parameter keeps its name, or
// gets the first free number appended while that is a reserved word or
// already taken in the scope ("p", "p2", "p3", ...), so a path that repeats
// one parameter thousands of times costs linear time. A signature whose
// names are all free (nearly every one) is served from a short list, without
// building the claims.
class ParamNames {
public:
    ParamNames() = default;
    // The names in taken are in use from the start; the list is not copied,
    // so it must outlive this.
    explicit ParamNames(std::span<const std::string> taken) : fixed_(taken) {}
    // Take marks a name the generated code already uses in the scope.
    void Take(std::string_view name);
    // Next gives the name for a path parameter and marks it taken.
    std::string Next(std::string_view name);

private:
    static constexpr std::size_t kSmall = 16;
    std::span<const std::string> fixed_;
    std::vector<std::string> given_;  // taken so far, while the claims are not built
    std::optional<emitter::NameClaims> claims_;
    emitter::NameClaims& claims();
};

// ParamName gives the name ParamNames would give with `taken` already taken.
std::string ParamName(const std::string& name, const std::vector<std::string>& taken);

}  // namespace zarn::tshelpers
