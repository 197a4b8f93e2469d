// Terminal styling: plain ANSI sequences, written only where they belong.
//
// Colour is on for a stream when it is a terminal (and TERM is not "dumb").
// A non-empty NO_COLOR turns it off, a non-empty FORCE_COLOR other than "0"
// turns it on even into a pipe or a file, and the --color flag
// (setColorMode) overrides both. The texts are the same either way.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zarn::term {

enum class ColorMode { Auto, Always, Never };
enum class Stream { Out, Err };

namespace detail {
inline std::atomic<ColorMode>& mode() {
    static std::atomic<ColorMode> m{ColorMode::Auto};
    return m;
}
inline bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}
}  // namespace detail

// setColorMode is called once, from the --color flag, before any output.
inline void setColorMode(ColorMode m) { detail::mode().store(m); }

// parseColorMode reads "auto", "always" or "never".
inline bool parseColorMode(std::string_view s, ColorMode& out) {
    if (s == "auto") out = ColorMode::Auto;
    else if (s == "always") out = ColorMode::Always;
    else if (s == "never") out = ColorMode::Never;
    else return false;
    return true;
}

// colorOn tells whether escapes may be written to the stream.
inline bool colorOn(Stream s) {
    switch (detail::mode().load()) {
        case ColorMode::Always: return true;
        case ColorMode::Never: return false;
        case ColorMode::Auto: break;
    }
    if (const char* f = std::getenv("FORCE_COLOR"); f != nullptr && *f != '\0' && std::string_view(f) != "0") {
        return true;
    }
    if (detail::envSet("NO_COLOR")) return false;
    if (const char* t = std::getenv("TERM"); t != nullptr && std::string_view(t) == "dumb") return false;
    return ::isatty(s == Stream::Out ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

// colorOn without a stream is for text whose stream the caller does not
// name: it colours only when both standard streams may be coloured, so no
// escape ever lands in a redirected file.
inline bool colorOn() { return colorOn(Stream::Out) && colorOn(Stream::Err); }

inline constexpr std::string_view kReset = "\x1b[0m";

inline std::string wrapIf(bool on, std::string_view open, std::string_view text) {
    if (!on) return std::string(text);
    std::string s(open);
    s += text;
    s += kReset;
    return s;
}

inline std::string wrap(std::string_view open, std::string_view text) { return wrapIf(colorOn(), open, text); }

inline std::string green(std::string_view t) { return wrap("\x1b[32m", t); }
inline std::string red(std::string_view t) { return wrap("\x1b[31m", t); }
inline std::string yellow(std::string_view t) { return wrap("\x1b[33m", t); }
inline std::string dim(std::string_view t) { return wrap("\x1b[2m", t); }
inline std::string bold(std::string_view t) { return wrap("\x1b[1m", t); }

// The same styles for text written to a known stream.
inline std::string green(Stream s, std::string_view t) { return wrapIf(colorOn(s), "\x1b[32m", t); }
inline std::string red(Stream s, std::string_view t) { return wrapIf(colorOn(s), "\x1b[31m", t); }
inline std::string yellow(Stream s, std::string_view t) { return wrapIf(colorOn(s), "\x1b[33m", t); }
inline std::string dim(Stream s, std::string_view t) { return wrapIf(colorOn(s), "\x1b[2m", t); }
inline std::string bold(Stream s, std::string_view t) { return wrapIf(colorOn(s), "\x1b[1m", t); }

}  // namespace zarn::term
