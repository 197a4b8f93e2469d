/*
 * Gives out identifiers that stay distinct under a scope's fold by numbering later claimants, and
 * mends names that are empty or start with a digit.
 */
#include "emitter/naming.h"

#include "emitter/sink.h"

#include <string>

namespace zarn::emitter {

std::string NameClaims::key(std::string_view name) const {
    if (fold_ == Fold::FileName) return FoldPath(name);
    std::string k(name);
    if (fold_ == Fold::AsciiCase)
        for (char& c : k)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return k;
}

void NameClaims::Reserve(std::string_view name) {
    if (fold_ == Fold::FileName) exact_.emplace(name);
    else taken_.insert(key(name));
}

bool NameClaims::Taken(std::string_view name) const {
    return taken_.count(key(name)) > 0 || exact_.count(std::string(name)) > 0;
}

std::string NameClaims::Claim(std::string_view base) {
    auto take = [&](const std::string& name) {
        // The exact_ test comes first, so a candidate refused as reserved leaves no key in taken_.
        return exact_.count(name) == 0 && taken_.insert(key(name)).second;
    };
    std::string candidate(base);
    if (take(candidate)) return candidate;
    // Bases that fold alike share one counter: under AsciiCase, once Item is claimed, item gets
    // item2 and the next try starts at 3.
    int& n = next_.try_emplace(key(base), 2).first->second;
    do {
        candidate = std::string(base) + std::to_string(n++);
    } while (!take(candidate));
    return candidate;
}

std::string LeadSafe(std::string name, std::string_view prefix) {
    if (name.empty()) return std::string(prefix);
    // With the default prefix, 2fa becomes _2fa.
    if (name[0] >= '0' && name[0] <= '9') name.insert(0, prefix);
    return name;
}

}  // namespace zarn::emitter
