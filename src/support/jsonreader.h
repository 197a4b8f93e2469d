// A reader for the plain JSON zarn writes for itself (the cache, the output
// manifest): objects, arrays, strings of printable ASCII without escapes and
// whole numbers. It reads such files in a fraction of the time a general
// parser takes; anything else (an escape, a non-ASCII byte, a fraction, a
// null) makes it give up, and the caller hands the text to the general
// parser instead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::json {

class PlainReader {
public:
    explicit PlainReader(std::string_view text) : s_(text) {}

    // take consumes ch after any blanks.
    bool take(char ch) {
        blank();
        if (i_ < s_.size() && s_[i_] == ch) {
            ++i_;
            return true;
        }
        return false;
    }
    // end tells that only blanks are left.
    bool end() {
        blank();
        return i_ == s_.size();
    }
    // string reads a string of printable ASCII without escapes; out views
    // the text.
    bool string(std::string_view& out) {
        if (!take('"')) return false;
        const std::size_t start = i_;
        // Local pointers: the loop then keeps them in registers.
        const char* p = s_.data() + i_;
        const char* const end = s_.data() + s_.size();
        while (p != end && kPlain[static_cast<unsigned char>(*p)]) ++p;
        i_ = static_cast<std::size_t>(p - s_.data());
        if (p == end || *p != '"') return false;
        out = s_.substr(start, i_ - start);
        ++i_;
        return true;
    }
    // integer reads a whole number that fits 64 bits, in JSON's spelling.
    bool integer(std::int64_t& out) {
        blank();
        const bool negative = i_ < s_.size() && s_[i_] == '-';
        if (negative) ++i_;
        const std::size_t start = i_;
        std::uint64_t v = 0;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
            if (v > (std::uint64_t(1) << 62) / 5) return false;  // past 19 digits' worth
            v = v * 10 + static_cast<unsigned>(s_[i_] - '0');
            ++i_;
        }
        const std::size_t digits = i_ - start;
        if (digits == 0 || (digits > 1 && s_[start] == '0')) return false;
        if (i_ < s_.size() && (s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E')) return false;
        const std::uint64_t limit = negative ? std::uint64_t(1) << 63 : (std::uint64_t(1) << 63) - 1;
        if (v > limit) return false;
        out = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
        return true;
    }
    // object reads an object, calling value(key) to read each member's value.
    template <typename F>
    bool object(F&& value) {
        if (!take('{')) return false;
        if (take('}')) return true;
        do {
            std::string_view key;
            if (!string(key) || !take(':') || !value(key)) return false;
        } while (take(','));
        return take('}');
    }
    // strings reads an array of strings, appending them to into.
    bool strings(std::vector<std::string>& into) {
        if (!take('[')) return false;
        if (take(']')) return true;
        do {
            std::string_view v;
            if (!string(v)) return false;
            into.emplace_back(v);
        } while (take(','));
        return take(']');
    }

private:
    // Bytes a plain string holds: printable ASCII but the quote and the
    // backslash.
    static constexpr auto kPlain = [] {
        std::array<bool, 256> t{};
        for (int c = 0x20; c < 0x7f; ++c) t[c] = c != '"' && c != '\\';
        return t;
    }();

    void blank() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace zarn::json
