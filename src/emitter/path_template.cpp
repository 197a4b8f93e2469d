/*
 * Splits an action path into literal and parameter parts. FindParam is the one scanner: the
 * PathTemplate constructor calls it repeatedly to fill parts_, and Params and Render then work
 * from those parts without scanning again.
 */
#include "emitter/path_template.h"

namespace zarn::emitter {
namespace {

bool isIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isIdentPart(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }

}  // namespace

std::size_t FindParam(std::string_view path, std::size_t from, std::string_view* name) {
    // A colon with no identifier start after it is passed over, so "a::id" gives 2 and the name
    // "id". When nothing is found, *name keeps its old value.
    for (std::size_t i = path.find(':', from); i != std::string_view::npos; i = path.find(':', i + 1)) {
        if (i + 1 < path.size() && isIdentStart(path[i + 1])) {
            std::size_t end = i + 2;
            while (end < path.size() && isIdentPart(path[end])) ++end;
            *name = path.substr(i + 1, end - i - 1);
            return i;
        }
    }
    return std::string_view::npos;
}

PathTemplate::PathTemplate(std::string_view path) : size_(path.size()) {
    std::size_t textStart = 0;
    std::string_view name;
    for (std::size_t i = FindParam(path, 0, &name); i != std::string_view::npos;
         i = FindParam(path, textStart, &name)) {
        // "/users/:id/edit" becomes "/users/", id and "/edit", with textStart moving from 0 to 10.
        // The test keeps adjacent parameters such as ":a:b" from leaving an empty literal between
        // them.
        if (i > textStart) parts_.push_back({false, path.substr(textStart, i - textStart)});
        parts_.push_back({true, name});
        textStart = i + 1 + name.size();
    }
    if (textStart < path.size()) parts_.push_back({false, path.substr(textStart)});
}

std::vector<std::string> PathTemplate::Params() const {
    std::vector<std::string> out;
    for (const auto& p : parts_)
        if (p.IsParam) out.emplace_back(p.Text);
    return out;
}

std::string PathTemplate::Render(std::string_view open, std::string_view close) const {
    return Render([&](std::string_view name) {
        std::string s(open);
        s += name;
        s += close;
        return s;
    });
}

}  // namespace zarn::emitter
