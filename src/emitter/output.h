// Output ownership: zarn writes only files it owns, and remembers them.
//
// Every run records the files it wrote in a manifest kept in the output
// folder. A later run replaces a file only when the manifest lists it, when
// it carries zarn's banner (trees written before the manifest existed), or
// when its content would not change; anything else belongs to the user and
// makes the run refuse, unless it is forced. `clean` removes exactly what
// the manifest and the banner name. Files never land outside the output
// folder: a symbolic link to a folder inside it is refused, never followed.
// Every folder below the output folder is opened through the one above it
// (fs::Tree), and each file is read, written, renamed and removed by its
// name in that folder, so a folder swapped for a link while a run goes on
// is met as a link, never walked through.
//
// Three files hold it: output_manifest.cpp (the record), output_ownership.cpp
// (what may be replaced) and output_write.cpp (the write).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "emitter/sink.h"
#include "support/error.h"
#include "support/fsutil.h"

namespace zarn::emitter {

inline constexpr const char* kManifestName = ".zarn-manifest.json";
// The lock a run holds on its output folder (see cli/lock.h); it exists
// only while a run holds it, or after a run was killed.
inline constexpr const char* kLockName = ".zarn.lock";
inline bool IsLockName(std::string_view name) { return name == kLockName; }

struct Manifest {
    bool Found = false;  // the output folder held a readable manifest
    // Files zarn replaces on every run: relative path -> content hash.
    std::map<std::string, std::string> Files;
    // Markers zarn wrote because none existed; the application may extend
    // them, so clean removes one only while it holds what zarn wrote.
    std::map<std::string, std::string> Markers;
};

// LoadManifest reads the manifest of an output folder; a missing or damaged
// one reads as empty (Found is false).
Manifest LoadManifest(const std::string& outDir);
Manifest LoadManifest(fs::Tree& tree);
// SerializeManifest gives the manifest's exact text: keys in byte order.
std::string SerializeManifest(const Manifest& m);
// ContentHash is a short fingerprint of a file's bytes (not cryptographic).
std::string ContentHash(std::string_view data);
// HashMatches tells whether data has the fingerprint recorded, also when it
// was recorded by an earlier zarn that fingerprinted files another way.
bool HashMatches(std::string_view data, std::string_view recorded);
// A run that creates files records them before creating any, each with its
// fingerprint behind kPendingMark, and records them plainly once written. A
// run killed in between leaves pending entries: such a file is zarn's only
// while it is empty, carries the banner, holds what zarn meant to write or
// (WrittenInPart) the start of what the next run writes; a file the user put
// under that name since is never taken for zarn's.
inline constexpr std::string_view kPendingMark = "pending:";
bool IsPending(std::string_view recorded);
// PendingIsZarns applies that rule to the file name in the folder dir
// (never following a link); next is what the current run writes there, when
// it writes it.
bool PendingIsZarns(int dir, const std::string& name, std::string_view recorded, const std::string* next);
// CarriesBanner tells whether a file's first bytes mark it as generated: its
// first line is the banner in a comment, or the first line after a preamble
// its format puts first (a shebang, an XML declaration, PHP's opening tag)
// and blank lines. Text that merely quotes the banner further down is not.
bool CarriesBanner(std::string_view head);
// ReadHead gives the first bytes of the regular file name in the folder dir
// (empty on any failure, a link included).
std::string ReadHead(int dir, const std::string& name);

struct WriteReport {
    std::vector<std::string> Removed;  // left-over files removed, relative paths in byte order
};

// WriteOwned writes a rendered run under outDir: it refuses, before writing
// anything, files zarn does not own (unless force) and paths that would
// leave the output folder; then it writes every file and the manifest. A
// file that already holds exactly its new bytes is left alone, so its
// modification time stays; one that changes is replaced through a rename;
// a new one is created in place, after the manifest already names it, so a
// run killed part way leaves at most a new file half written, which the
// next run replaces as its own. A failure names the files that were and
// were not written (a file left alone counts as written: it holds the run's
// bytes).
//
// A run covers the whole output of the contract, or part of it (an
// incremental run of some modules). After a whole run, a file an earlier run
// wrote and this one does not is left over from a contract that has changed
// since (a model or a module removed, another backend): it is removed while
// it still holds what zarn wrote, and so is a folder that this leaves empty.
// A left-over file that was changed since stays, and stays recorded.
enum class Coverage { Part, Whole };
Result<WriteReport> WriteOwned(const std::vector<OutputFile>& files, const std::string& outDir, bool force,
                               Coverage coverage = Coverage::Part);

// CheckOwnership tells, without writing, what a run of these files would
// meet: the files it would refuse to replace because zarn does not own them,
// and the left-over files it would remove (after a whole run). It fails for
// a path that would leave the output folder.
struct Ownership {
    std::vector<std::string> Foreign;
    std::vector<std::string> Leftovers;  // in byte order
};
Result<Ownership> CheckOwnership(const std::vector<OutputFile>& files, const std::string& outDir,
                                 Coverage coverage = Coverage::Part);

}  // namespace zarn::emitter
