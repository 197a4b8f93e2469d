// Go-compatible quoting: the %q verb for texts and single characters.
#pragma once

#include <string>
#include <string_view>

namespace zarn {

// quote renders s in double quotes with backslash escapes, the way Go's %q
// does: printable characters stay as they are, \a \b \f \n \r \t \v and the
// quote and backslash get short escapes, other characters \xNN, \uNNNN or
// \UNNNNNNNN, and bytes that are not valid UTF-8 \xNN.
std::string quote(std::string_view s);

// quoteRune renders one character in single quotes, as Go's %q of a rune.
std::string quoteRune(char32_t c);

}  // namespace zarn
