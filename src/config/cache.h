// The incremental-generation cache, kept in .zarn-cache.json: each contract
// file's modification time as of the last successful generation, and what
// that run was for and what it wrote, so that a run where nothing changed
// can say so without loading the contract.
//
// The cache describes the last successful run only: a file that is no
// longer part of the contract leaves it at the next save. (Keeping such an
// entry would change nothing but make the no-change check fail for good.)
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/error.h"

namespace zarn::cache {

inline constexpr const char* kFileName = ".zarn-cache.json";

// Target is what the recorded files were generated for. An incremental run
// is only incremental against a cache made for the same target.
struct Target {
    std::string Backend;
    std::string Frontend;
    std::string Out;      // absolute output folder
    std::string Version;  // zarn's version
    // Fingerprint of everything else the output depends on (entry file,
    // aliases, base URL, ...); empty in caches of older versions, which
    // therefore never match.
    std::string Config;

    bool empty() const {
        return Backend.empty() && Frontend.empty() && Out.empty() && Version.empty() && Config.empty();
    }
    bool operator==(const Target&) const = default;
};

struct Cache {
    std::map<std::string, std::int64_t> FileMTimes;  // path -> mtime in nanoseconds
    Target GeneratedFor;                             // empty in caches of older versions

    // The run record: written together with a non-empty GeneratedFor.Config,
    // and dropped as a whole when any part of it does not read back.
    std::vector<std::string> LoadOrder;                // contract files, in load order
    std::map<std::string, std::int64_t> FolderMTimes;  // folders whole-folder imports listed
    std::vector<std::string> Modules;                  // the contract's modules, in declaration order
    // Output folder relative to Out ("" for Out itself) -> names of the
    // files written there, sorted.
    std::map<std::string, std::vector<std::string>> OutputFiles;
    std::map<std::string, std::int64_t> OutputMTimes;  // output files (relative) whose content is checked by time

    bool HasRunRecord() const { return !GeneratedFor.Config.empty() && !LoadOrder.empty(); }

    // Why a cache file that is there was not read (not a regular file, too
    // long), for the run to say once; "" otherwise.
    std::string Unread;
};

Cache newCache();
// Load never fails: a missing or damaged cache reads as empty, and so does
// one that is no regular file (a FIFO would block, a device never end),
// which also sets Unread.
Cache Load(const std::string& dir);
Status Save(const Cache& c, const std::string& dir);
std::vector<std::string> ChangedFiles(const Cache& c, const std::vector<std::string>& paths);

// Times holds modification times observed during one run; a file that could
// not be examined has no entry.
using Times = std::unordered_map<std::string, std::int64_t>;

// Observe adds the current time of each path not yet in `seen`.
void Observe(Times& seen, const std::vector<std::string>& paths);
// ChangedFiles, answered from the times in `seen` where it has them (and
// noting there the times it had to look up).
std::vector<std::string> ChangedFiles(const Cache& c, const std::vector<std::string>& paths, Times& seen);

// SourcesUnchanged tells that every contract file of the run record still
// has its recorded time in `seen` and every listed folder its recorded
// time, so loading the contract would read exactly what the run read.
bool SourcesUnchanged(const Cache& c, const Times& seen);
// OutputIntact tells that every file the run record lists under outDir is
// still there, and that the files recorded with a time still have it.
bool OutputIntact(const Cache& c, const std::string& outDir);
// AddOutputs notes output files (relative, "/"-separated) in the record.
void AddOutputs(Cache& c, const std::vector<std::string_view>& relPaths);

// Fingerprint is a short, stable digest of the parts (not cryptographic).
std::string Fingerprint(const std::vector<std::string_view>& parts);

// Serialize gives the file's exact text.
std::string Serialize(const Cache& c);

}  // namespace zarn::cache
