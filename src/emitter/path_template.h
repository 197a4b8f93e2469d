// An action path split once into literal text and ":name" parameters. Every
// router spelling ({id}, <id>, ${id}, :id) is a rendering of the same parts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarn::emitter {

struct PathPart {
    bool IsParam = false;
    std::string_view Text;  // the literal text, or the parameter's name without ":"
};

// FindParam finds the first parameter of path that starts at or after
// `from`: it gives the position of its ":" (npos when there is none) and
// sets *name to the parameter's name without ":".
std::size_t FindParam(std::string_view path, std::size_t from, std::string_view* name);

// ForEachParam calls fn(name) for every parameter of path, in order, without
// splitting the path into parts.
template <typename Fn>
void ForEachParam(std::string_view path, Fn&& fn) {
    std::string_view name;
    for (std::size_t at = FindParam(path, 0, &name); at != std::string_view::npos;
         at = FindParam(path, at + 1 + name.size(), &name))
        fn(name);
}

// A parameter is ":" followed by [a-zA-Z_][a-zA-Z0-9_]*; a ":" that is not
// followed by an identifier start is literal text.
class PathTemplate {
public:
    // The template refers to path, which must outlive it.
    explicit PathTemplate(std::string_view path);

    const std::vector<PathPart>& Parts() const { return parts_; }
    std::vector<std::string> Params() const;

    // Render copies literal text and writes each parameter as param(name).
    template <typename Param>
    std::string Render(Param&& param) const {
        std::string out;
        out.reserve(size_ + 8);
        for (const auto& p : parts_) {
            if (p.IsParam)
                out += param(p.Text);
            else
                out += p.Text;
        }
        return out;
    }
    // Render with every parameter written as open + name + close.
    std::string Render(std::string_view open, std::string_view close) const;

private:
    std::vector<PathPart> parts_;
    std::size_t size_ = 0;
};

}  // namespace zarn::emitter
