/*
 * Converts names to snake case by appending to the caller's string, so text already in it stays.
 * EveryCapital computes the exact size and fills it; the other styles share one loop.
 */
#include "emitter/casing.h"

namespace zarn::emitter {

void AppendSnakeCase(std::string& out, std::string_view text, SnakeStyle style) {
    if (style == SnakeStyle::EveryCapital) {
        // One extra byte per capital after the first character: GetById has 7 characters and 2
        // such capitals, so 9 bytes for get_by_id.
        std::size_t size = text.size();
        for (std::size_t i = 1; i < text.size(); ++i) size += isUpper(text[i]) ? 1 : 0;
        const std::size_t at = out.size();
        out.resize(at + size);
        char* d = out.data() + at;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (!isUpper(c)) {
                *d++ = c;
                continue;
            }
            if (i > 0) *d++ = '_';
            *d++ = toLower(c);
        }
        return;
    }
    const std::size_t start = out.size();
    out.reserve(start + text.size() + text.size() / 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (isUpper(c) && i > 0) {
            const char prev = text[i - 1];
            const bool breaks = style == SnakeStyle::Words
                                    ? !isUpper(prev) && prev != '_'
                                    : isLower(prev) || (isUpper(prev) && i + 1 < text.size() && isLower(text[i + 1]));
            if (breaks) out += '_';
        }
        // Runs of "_" become one, and none starts the name.
        if (c == '_' && (out.size() == start || out.back() == '_')) continue;
        out += toLower(c);
    }
    // Runs are already collapsed, so at most one "_" is left to drop; the size check protects one
    // the caller had written.
    if (out.size() > start && out.back() == '_') out.pop_back();
}

}  // namespace zarn::emitter
