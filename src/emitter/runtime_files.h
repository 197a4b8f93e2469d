// Runtime support code that generated trees carry verbatim (helpers for
// decoding, errors, middleware) is kept as real files in its own language
// under src/backends/<stack>/runtime/ (src/frontend/<client>/runtime/ for a
// client), where it can be read and linted as such, and compiled into zarn
// at build time (cmake/embed_runtime.cmake).
#pragma once

#include <cstddef>
#include <string_view>

namespace zarn::emitter {

// RuntimeFile gives the text of <stack>/runtime/<name>. Asking
// for a file that is not there is a bug in the backend: it aborts.
std::string_view RuntimeFile(std::string_view stack, std::string_view name);

namespace runtime_data {
struct RuntimeEntry {
    std::string_view key;  // "<stack>/<name>"
    std::string_view text;
};
extern const RuntimeEntry kEntries[];
extern const std::size_t kEntryCount;
}  // namespace runtime_data

}  // namespace zarn::emitter
