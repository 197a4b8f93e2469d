#include "backends/go/casing.h"

#include "emitter/casing.h"

namespace zarn::go {
namespace {

// camelFromSnake joins the pieces of a snake-case text: the first as it is,
// each later non-empty one with its first letter upper-cased.
std::string camelFromSnake(std::string_view snake) {
    std::string out;
    out.reserve(snake.size());
    bool first = true;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= snake.size(); ++i) {
        if (i < snake.size() && snake[i] != '_') continue;
        std::string_view piece = snake.substr(start, i - start);
        if (first) {
            out += piece;
            first = false;
        } else if (!piece.empty()) {
            out += emitter::toUpper(piece.front());
            out += piece.substr(1);
        }
        start = i + 1;
    }
    return out;
}

}  // namespace

std::string snakeCase(std::string_view s) { return emitter::SnakeCase(s, emitter::SnakeStyle::Acronyms); }

std::string camelCase(std::string_view s) { return camelFromSnake(snakeCase(s)); }

std::string pascalCase(std::string_view s) {
    std::string out = camelCase(s);
    if (!out.empty()) out.front() = emitter::toUpper(out.front());
    return out;
}

}  // namespace zarn::go
