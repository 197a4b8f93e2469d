// The files `zarn init` writes, compiled in from src/cli/scaffold at build
// time: each with its path in the new project, in the order they are created.
#pragma once

#include <cstddef>
#include <string_view>

namespace zarn::cli::scaffold {

struct ScaffoldFile {
    std::string_view path;
    std::string_view content;
};

extern const ScaffoldFile kFiles[];
extern const std::size_t kFileCount;

}  // namespace zarn::cli::scaffold
