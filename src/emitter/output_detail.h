// The parts of output ownership that its three files share: the plan of a
// run (what the check found on disk for each file, kept for the write that
// follows), the manifest being written, and the search for left-over files.
// output_manifest.cpp reads and writes the record of zarn's files,
// output_ownership.cpp decides which files zarn may replace, and
// output_write.cpp writes a run. Nothing outside these files includes this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "emitter/output.h"
#include "support/fsutil.h"

namespace zarn::emitter::detail {

inline constexpr std::size_t kHeadBytes = 512;
inline constexpr std::size_t kNamesShown = 5;
// Runs of this many files and more are written by two threads.
inline constexpr std::size_t kParallelFiles = 64;

// shortList names the first few paths and counts the rest.
std::string shortList(const std::vector<std::string>& paths);

// ManifestEntry is one entry of the manifest a run writes: views into the
// run's files, their fingerprints and the earlier manifest, which all
// outlive it.
struct ManifestEntry {
    std::string_view path;
    std::string_view hash;
    bool pending = false;  // recorded behind kPendingMark
};

// A manifest being written: each section sorted by path, as the text is.
struct NextManifest {
    std::vector<ManifestEntry> files, markers;
};

// manifestText is a manifest's exact text: keys in byte order, two spaces
// of indentation, a newline at the end.
std::string manifestText(const NextManifest& m);
// loadManifest reads the manifest of the output folder the tree opened
// (empty, Found false, when missing or damaged); text receives its bytes.
Manifest loadManifest(fs::Tree& tree, std::string* text);

// What the check found on disk, kept for the write that follows.
enum class Folder : std::uint8_t { Missing, Real, Link, Other };

struct Target {
    std::string Path;          // the file's path under the output folder, for messages
    std::string Name;          // its last element
    int Dir = -1;              // its folder, once open
    bool Exists = false;       // something holds the name (not followed)
    bool Regular = false;      // and it is a regular file
    bool Same = false;         // a regular file of exactly the new bytes
    std::uint64_t Size = 0;
    bool SameKnown = false;    // Same was found by reading the file
};

// Plan is one pass over a run's files: each folder looked at once, each
// target once, the manifest read once.
struct Plan {
    std::string Base;  // the output folder, cleaned
    fs::Tree Tree;     // the output folder, when it exists
    bool Open = false;
    Manifest Old;
    std::string OldText;  // the manifest's bytes, when one was read
    std::vector<Target> Targets;  // one per file, in order
    std::vector<std::string> Foreign;
    // Folders below the output folder, by relative path (views into the
    // files' paths, which outlive the plan).
    std::unordered_map<std::string_view, Folder> Folders;
};

// under gives the path of a clean relative path below base, as fs::join
// would spell it.
std::string under(const std::string& base, std::string_view rel);

// makePlan looks at every target of a run and sorts out the ones zarn may
// not replace. It fails for a path that would leave the output folder.
Result<Plan> makePlan(const std::vector<OutputFile>& files, const std::string& outDir);

// Leftovers finds the files a whole run leaves over: entries of the earlier
// manifest that the run does not write. Of those, a file counts only while
// it still holds what zarn wrote there; one changed since stays, as does one
// behind a symbolic link or one that names, on a case-insensitive file
// system, a file of this run.
class Leftovers {
public:
    // inRun holds the path of every file the run writes.
    Leftovers(fs::Tree& tree, const std::unordered_map<std::string_view, std::size_t>& inRun)
        : tree_(tree), inRun_(inRun) {}

    bool zarns(std::string_view rel, std::string_view hash, bool marker) {
        if (inRun_.count(rel) != 0) return false;
        if (folded_.empty()) {
            folded_.reserve(inRun_.size());
            for (const auto& [path, at] : inRun_) folded_.insert(FoldPath(path));
        }
        if (folded_.count(FoldPath(rel)) != 0) return false;
        // Behind a symbolic link, or gone: not a file zarn may remove.
        auto at = tree_.place(rel, false);
        if (!at.ok()) return false;
        if (!marker && IsPending(hash)) return PendingIsZarns(at->dir, at->name, hash, nullptr);
        return fs::readRegularFileAt(at->dir, at->name.c_str(), text_, at->name).ok() && HashMatches(text_, hash);
    }

private:
    fs::Tree& tree_;
    std::string text_;  // one buffer for every file read
    const std::unordered_map<std::string_view, std::size_t>& inRun_;
    std::unordered_set<std::string> folded_;  // the run's paths, folded; made when first needed
};

}  // namespace zarn::emitter::detail
