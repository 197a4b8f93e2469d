// Terminal styling: plain ANSI sequences, always emitted.
#pragma once

#include <string>
#include <string_view>

namespace zarn::term {

inline constexpr std::string_view kReset = "\x1b[0m";

inline std::string wrap(std::string_view open, std::string_view text) {
    std::string s(open);
    s += text;
    s += kReset;
    return s;
}

inline std::string green(std::string_view t) { return wrap("\x1b[32m", t); }
inline std::string red(std::string_view t) { return wrap("\x1b[31m", t); }
inline std::string yellow(std::string_view t) { return wrap("\x1b[33m", t); }
inline std::string dim(std::string_view t) { return wrap("\x1b[2m", t); }
inline std::string bold(std::string_view t) { return wrap("\x1b[1m", t); }

}  // namespace zarn::term
