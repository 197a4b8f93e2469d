// The names an import gives: every one a valid zarn identifier (ASCII
// letters, digits and "_", not a keyword), unique where it must be, and
// derived from the description's own text so that a run gives the same
// names every time.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace zarn::importer {

// IsIdentifier: [A-Za-z_][A-Za-z0-9_]* and not a word of the contract language.
bool IsIdentifier(std::string_view s);
bool IsKeyword(std::string_view s);

// WireName keeps a wire name that is an identifier and otherwise joins its
// runs of letters and digits with "_" ("x-rate" -> "x_rate", "@type" ->
// "type", "2fa" -> "n2fa", "query" -> "query_").
std::string WireName(std::string_view s);
// TypeName keeps a valid name as written and otherwise joins its words in
// Pascal case ("io.k8s.Pod" -> "IoK8sPod"); List and Map stay free.
std::string TypeName(std::string_view s);
// Pascal capitalises each word: "pet_tags" -> "PetTags", "x-rate" -> "XRate".
std::string Pascal(std::string_view s);
// ActionName keeps a valid operationId and otherwise joins its words in
// camel case ("pets.list" -> "petsList").
std::string ActionName(std::string_view s);

// Names hands out names unique without regard to case ("Pet", then "pet"
// becomes "pet2"), since some targets write one file per name.
class Names {
public:
    std::string take(const std::string& base, std::string_view sep = "");
    bool taken(const std::string& name) const;
    void reserve(const std::string& name);

private:
    std::unordered_set<std::string> lower_;
};

// Literal checks matching what the validator accepts in @default(...).
bool IsFloatLiteral(std::string_view s);
bool IsPlainText(std::string_view s);  // no quote, backslash or control character
bool IsDateText(std::string_view s);
bool IsDateTimeText(std::string_view s);
bool IsUUIDText(std::string_view s);

// OneLine makes a description a string literal can hold: quotes become
// apostrophes, line breaks and other control characters spaces, and runs of
// spaces one.
std::string OneLine(std::string_view s);

}  // namespace zarn::importer
