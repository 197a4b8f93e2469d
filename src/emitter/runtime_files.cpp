/*
 * Finds embedded support text by a linear scan of the compiled-in table, matching the joined
 * "<stack>/<name>" key exactly, and ends the process when no entry matches.
 */
#include "emitter/runtime_files.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zarn::emitter {

std::string_view RuntimeFile(std::string_view stack, std::string_view name) {
    std::string key;
    key.reserve(stack.size() + 1 + name.size());
    key.append(stack).append("/").append(name);
    for (std::size_t i = 0; i < runtime_data::kEntryCount; ++i)
        if (runtime_data::kEntries[i].key == key) return runtime_data::kEntries[i].text;
    std::fprintf(stderr, "zarn: no runtime file %s compiled in\n", key.c_str());
    std::abort();
}

}  // namespace zarn::emitter
