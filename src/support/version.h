// zarn's version, shown by --version and recorded with generated output.
#pragma once

namespace zarn {

inline constexpr const char* kVersion = "v0.1.7";

}  // namespace zarn
