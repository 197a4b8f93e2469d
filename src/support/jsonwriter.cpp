/*
 * Builds indented JSON text in one growing string. Values and keys first pass through beforeValue,
 * which decides on comma and line break from a stack holding one element count per open container
 * and a flag set between a key and its value. Nesting is not checked: the caller must pair each
 * begin with its end and follow each key with one value.
 */
#include "support/jsonwriter.h"

#include <array>

#include "support/utf8.h"

namespace zarn::json {

namespace {

// kPlain marks the bytes that stand for themselves in a JSON string: ASCII
// from the space up, except the quote, the backslash and the three HTML
// characters Go escapes.
constexpr auto kPlain = [] {
    std::array<bool, 256> t{};
    for (int b = 0x20; b < 0x80; ++b) t[b] = b != '"' && b != '\\' && b != '<' && b != '>' && b != '&';
    return t;
}();

}  // namespace

// Bytes that need no escape are copied in runs: start marks the first byte not yet written, and
// each escape flushes up to i, then moves start past the character.
void appendString(std::string& out, std::string_view s) {
    static const char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    std::size_t start = 0;
    auto flush = [&](std::size_t upto) { out.append(s.data() + start, upto - start); };
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (kPlain[b]) {
            ++i;
            continue;
        }
        if (b < 0x80) {
            flush(i);
            switch (b) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    out += "\\u00";
                    out.push_back(kHex[b >> 4]);
                    out.push_back(kHex[b & 0xF]);
            }
            ++i;
            start = i;
            continue;
        }
        std::size_t w;
        char32_t c = utf8::decodeOne(s, i, &w);
        // Width 1 tells an invalid byte from a real U+FFFD in the text, which takes three bytes
        // and is copied unchanged.
        if (c == utf8::kReplacement && w == 1) {
            flush(i);
            out += "\\ufffd";
            i += w;
            start = i;
            continue;
        }
        if (c == 0x2028 || c == 0x2029) {
            flush(i);
            out += c == 0x2028 ? "\\u2028" : "\\u2029";
            i += w;
            start = i;
            continue;
        }
        // C1 control characters are escaped: some languages read U+0085 as a
        // line break, and a document embedded in generated code must keep
        // every line where it is.
        if (c >= 0x80 && c <= 0x9F) {
            flush(i);
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
            i += w;
            start = i;
            continue;
        }
        i += w;
    }
    flush(s.size());
    out.push_back('"');
}

void Writer::newline() {
    out_.push_back('\n');
    for (std::size_t d = 0; d < counts_.size(); ++d) out_ += indent_;
}

void Writer::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (counts_.empty()) return;
    // The count is tested before it is raised, so the first element gets a line break but no
    // comma.
    if (counts_.back()++ > 0) out_.push_back(',');
    newline();
}

void Writer::beginObject() {
    beforeValue();
    out_.push_back('{');
    counts_.push_back(0);
}

void Writer::endObject() {
    int n = counts_.back();
    // Popped before newline runs, so the closing bracket is indented one level less than the
    // elements.
    counts_.pop_back();
    if (n > 0) newline();
    out_.push_back('}');
}

void Writer::beginArray() {
    beforeValue();
    out_.push_back('[');
    counts_.push_back(0);
}

// endObject does the work, then its '}' is overwritten.
void Writer::endArray() { endObject(), out_.back() = ']'; }

// The key is what counts as the object's element; afterKey_ lets its value follow on the same
// line.
void Writer::key(std::string_view k) {
    beforeValue();
    appendString(out_, k);
    out_ += ": ";
    afterKey_ = true;
}

void Writer::string(std::string_view s) {
    beforeValue();
    appendString(out_, s);
}

void Writer::integer(std::int64_t v) {
    beforeValue();
    out_ += std::to_string(v);
}

void Writer::boolean(bool v) {
    beforeValue();
    out_ += v ? "true" : "false";
}

void Writer::null() {
    beforeValue();
    out_ += "null";
}

// v is neither escaped nor checked, so it must already be valid JSON.
void Writer::raw(std::string_view v) {
    beforeValue();
    out_ += v;
}

}  // namespace zarn::json
