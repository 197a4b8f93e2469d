// The incremental-generation cache: each contract file's modification time
// as of the last generation, kept in .zarn-cache.json.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/error.h"

namespace zarn::cache {

inline constexpr const char* kFileName = ".zarn-cache.json";

// Target is what the recorded files were generated for. An incremental run
// is only incremental against a cache made for the same target.
struct Target {
    std::string Backend;
    std::string Frontend;
    std::string Out;  // absolute output folder
    std::string Version;  // zarn's version

    bool empty() const { return Backend.empty() && Frontend.empty() && Out.empty() && Version.empty(); }
    bool operator==(const Target&) const = default;
};

struct Cache {
    std::map<std::string, std::int64_t> FileMTimes;  // path -> mtime in nanoseconds
    Target GeneratedFor;                             // empty in caches of older versions
};

Cache newCache();
// Load never fails: a missing or damaged cache reads as empty.
Cache Load(const std::string& dir);
Status Save(const Cache& c, const std::string& dir);
bool HasChanged(const Cache& c, const std::string& path);
void Update(Cache& c, const std::string& path);
std::vector<std::string> ChangedFiles(const Cache& c, const std::vector<std::string>& paths);

// Serialize gives the file's exact text.
std::string Serialize(const Cache& c);

}  // namespace zarn::cache
