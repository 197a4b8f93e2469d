/*
 * Turns a contract type name into target-language text by peeling List and Map layers from the
 * outside in, mapping the core name and rebuilding with the caller's wrappers. The scalar table is
 * asked first at each level, and a malformed map ends the walk before any output is built.
 */
#include "emitter/lang/typemap.h"

#include <vector>

namespace zarn::lang {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool wraps(std::string_view s, std::string_view open) {
    // A match is at least one character longer than the opener, so the substr counts in
    // mapTypeWith cannot go below zero; List<> leaves an empty name.
    return s.size() > open.size() && s.substr(0, open.size()) == open && s.back() == '>';
}

}  // namespace

Result<MappedType> mapTypeWith(std::string_view typeName, const TypeForms& forms) {
    // Nested forms are peeled iteratively: each List or Map layer records its
    // wrapper, the innermost name is looked up, then the wrappers close in
    // reverse. This keeps deep nesting linear and off the call stack.
    enum Layer { kList, kMap };
    std::vector<Layer> layers;
    std::string_view name = trim(typeName);
    std::string_view core;
    for (;;) {
        if (const char* hit = forms.scalar(name)) {
            core = hit;
            break;
        }
        if (wraps(name, "List<")) {
            layers.push_back(kList);
            // For the nine characters of List<int> this takes three from offset 5, leaving int.
            name = trim(name.substr(5, name.size() - 6));
            continue;
        }
        if (wraps(name, "Map<")) {
            std::string_view inner = name.substr(4, name.size() - 5);
            // The first comma is enough because the key must be string: in Map<string, Map<string,
            // int>> the later comma stays in the value and is split on the next pass.
            std::size_t comma = inner.find(',');
            if (comma == std::string_view::npos)
                return errorf("invalid Map type: {}", name);
            std::string_view key = trim(inner.substr(0, comma));
            if (key != "string") return errorf("Map key type must be 'string', got: {}", key);
            layers.push_back(kMap);
            name = trim(inner.substr(comma + 1));
            continue;
        }
        core = name;
        break;
    }

    MappedType out;
    for (Layer l : layers) out.Type += (l == kList ? forms.listOpen : forms.mapOpen);
    out.Type += core;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        out.Type += (*it == kList ? forms.listClose : forms.mapClose);
    return out;
}

}  // namespace zarn::lang
