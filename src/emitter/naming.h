// The one policy by which every emitter turns contract names into target
// identifiers when two of them would be spelt alike.
//
// A wire name (an enum value, a field, a path) is the API's and is never
// changed; the identifier a target gives it is derived, and a clash between
// derived identifiers is the generator's to solve. The first claimant (in
// declaration order) keeps the plain spelling; each later one gets the
// first free numeric suffix: InProgress, InProgress2, InProgress3. An
// identifier that a target cannot spell at all (empty, starting with a
// digit, a keyword, a name the generated code already uses) is mended the
// same way in every backend: a lead prefix for the first two, the claimed
// set for the rest, so a keyword or helper name simply counts as taken.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace zarn::emitter {

// NameClaims holds the identifiers already given out in one scope (the
// constants of an enum, the fields of a struct, the types of a package).
// Keys compare by a fold the scope chooses: identity; ASCII lower case where
// a language folds case; or the fold under which two output paths are one
// file (FoldPath), for names that become file names.
class NameClaims {
public:
    enum class Fold { None, AsciiCase, FileName };
    explicit NameClaims(Fold fold = Fold::None) : fold_(fold) {}

    // Reserve marks a name as taken without giving it out: keywords,
    // names the generated code declares itself. Under Fold::FileName a
    // reserved name is taken exactly as written (a keyword is no file), while
    // claimed names are taken in every spelling that folds alike.
    void Reserve(std::string_view name);
    bool Taken(std::string_view name) const;

    // Claim gives out base when it is free, else base + "2", "3", ... (the
    // first free one), and marks the result taken. A base claimed n times
    // costs n lookups in all, not n squared.
    std::string Claim(std::string_view base);

private:
    std::string key(std::string_view name) const;
    Fold fold_;
    std::unordered_set<std::string> taken_;
    std::unordered_set<std::string> exact_;  // reserved as written (Fold::FileName)
    // base key -> the lowest suffix not yet known to be taken: names are
    // never given back, so every suffix below it stays taken.
    std::unordered_map<std::string, int> next_;
};

// LeadSafe makes a derived identifier start with a letter or "_": an empty
// one becomes `prefix` alone ("_" unless a language needs another, such as
// Go's exported "X"), one that starts with a digit gets `prefix` in front.
std::string LeadSafe(std::string name, std::string_view prefix = "_");

}  // namespace zarn::emitter
