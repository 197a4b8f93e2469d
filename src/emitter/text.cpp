/*
 * Shapes text that goes into generated output: banner lines, case folding, and descriptions
 * cleaned for use in comments. UnicodeLower folds leading ASCII itself and passes the rest to
 * AppendUnicodeLower. MakeDescriptionsCommentSafe runs CommentSafe over enum, model, module and
 * action descriptions, changing the contract in place.
 */
#include "emitter/text.h"

#include "support/utf8.h"

namespace zarn::emitter {

std::string Banner(std::string_view open, std::string_view close) {
    std::string out(open);
    out += ' ';
    out += kBannerText;
    if (!close.empty()) {
        out += ' ';
        out += close;
    }
    out += '\n';
    return out;
}

// Bytes outside A to Z, including those of multi-byte characters, pass through unchanged whatever
// the locale.
std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

void AppendUnicodeLower(std::string& out, std::string_view text) {
    // Names are mostly ASCII: fold byte by byte up to the first byte that
    // starts a multi-byte character, then decode the rest.
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += (b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : static_cast<char>(b);
            ++i;
            continue;
        }
        std::size_t width = 0;
        char32_t c = utf8::decodeOne(text, i, &width);
        // A genuine U+FFFD takes three bytes in UTF-8, so a width of 1 is what tells an
        // undecodable byte from it.
        if (c == utf8::kReplacement && width == 1)
            out += text[i];  // an invalid byte stays as it is
        else
            utf8::append(out, utf8::toLower(c));
        i += width;
    }
}

std::string UnicodeLower(std::string_view text) {
    // Copy and fold ASCII in place; decode only from the first byte that
    // starts a multi-byte character on.
    std::string out(text);
    std::size_t i = 0;
    for (; i < out.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(out[i]);
        if (b >= 0x80) break;
        if (b >= 'A' && b <= 'Z') out[i] = static_cast<char>(b - 'A' + 'a');
    }
    if (i == out.size()) return out;
    // Lowering can change a character's byte length, so the unfolded tail is cut off and rebuilt
    // from text, which still holds the original. For "AÉ", i is 1 and out shrinks to "a" before
    // "é" is appended.
    out.resize(i);
    AppendUnicodeLower(out, text.substr(i));
    return out;
}

// Each matched character becomes one space, whatever its byte length, so "\r\n" turns into two
// spaces.
std::string CommentSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out += ' ';  // U+0080 to U+009F
            // Skips the second byte, which the loop would otherwise copy alone, leaving invalid
            // UTF-8.
            ++i;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out += ' ';  // U+2028, U+2029
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool MakeDescriptionsCommentSafe(ast::AST& contract) {
    bool changed = false;
    auto fix = [&](std::string& d) {
        std::string safe = CommentSafe(d);
        // Unchanged text does not set the flag, so a second pass over the same contract returns
        // false.
        if (safe == d) return;
        d = std::move(safe);
        changed = true;
    };
    for (auto& e : contract.Enums) fix(e.Description);
    for (auto& m : contract.Models) fix(m.Description);
    for (auto& mod : contract.Modules) {
        fix(mod.Description);
        for (auto& a : mod.Actions) fix(a.Description);
    }
    return changed;
}

}  // namespace zarn::emitter
