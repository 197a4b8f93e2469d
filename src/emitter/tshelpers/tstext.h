// Contract texts placed in generated TypeScript: comments, string and
// template literals, and parameter names. The Node backend and the
// TypeScript client both use these, so a text comes out the same on both
// sides.
#pragma once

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
// one parameter thousands of times costs linear time.
class ParamNames {
public:
    ParamNames() = default;
    explicit ParamNames(std::span<const std::string> taken) {
        for (const auto& name : taken) claims_.Reserve(name);
    }
    // Take marks a name the generated code already uses in the scope.
    void Take(std::string_view name) { claims_.Reserve(name); }
    // Next gives the name for a path parameter and marks it taken.
    std::string Next(std::string_view name);

private:
    emitter::NameClaims claims_;
};

// ParamName gives the name ParamNames would give with `taken` already taken.
std::string ParamName(const std::string& name, const std::vector<std::string>& taken);

}  // namespace zarn::tshelpers
