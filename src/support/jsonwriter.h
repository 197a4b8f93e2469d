// A streaming JSON writer that matches Go's indented encoding byte for byte:
// two-space indentation, "{}" and "[]" for empty containers, ": " after keys,
// "<", ">" and "&" as \u003c \u003e \u0026, U+2028/U+2029 escaped, and
// invalid UTF-8 replaced by \ufffd. Keys are written in the order the caller
// gives them; callers sort where the format wants sorted keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::json {

class Writer {
public:
    explicit Writer(std::string indent = "  ") : indent_(std::move(indent)) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view k);
    void string(std::string_view s);
    void integer(std::int64_t v);
    void boolean(bool v);
    void null();
    // raw writes an already encoded value (for example a number literal).
    void raw(std::string_view v);

    // Convenience: key followed by a value.
    void field(std::string_view k, std::string_view v) { key(k); string(v); }
    void field(std::string_view k, const char* v) { key(k); string(v); }
    void field(std::string_view k, const std::string& v) { key(k); string(v); }
    void field(std::string_view k, bool v) { key(k); boolean(v); }

    std::string& str() { return out_; }
    std::string take() { return std::move(out_); }

private:
    void beforeValue();
    void newline();

    std::string indent_;
    std::string out_;
    std::vector<int> counts_;  // element count per open container
    bool afterKey_ = false;
};

// appendString writes s as a quoted JSON string with Go's escaping.
void appendString(std::string& out, std::string_view s);

}  // namespace zarn::json
