// File-system and path helpers. Path operations are lexical and behave like
// Go's path/filepath on Unix: Clean, Join, Abs, Base, Dir.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace zarn::fs {

std::string clean(std::string_view path);
// join appends every non-empty part with "/" and cleans the result; a part
// that begins with "/" is appended all the same, never taken as absolute.
std::string join(std::string_view a, std::string_view b);
std::string join(std::string_view a, std::string_view b, std::string_view c);
Result<std::string> abs(std::string_view path);
Result<std::string> cwd();
std::string base(std::string_view path);
std::string dir(std::string_view path);
// ext is the part of the last element from its last "." on, or "".
std::string ext(std::string_view path);
// rel gives target relative to basepath, both cleaned absolute paths.
std::string rel(std::string_view basepath, std::string_view target);

// errnoText is the platform's message for the current errno, worded the way
// users of such tools expect ("open x: no such file or directory").
std::string errnoText(int err);

Result<std::string> readFile(const std::string& path);
// readRegularFile reads only a regular file: a device such as /dev/zero never
// ends and a FIFO blocks until someone writes to it. The file is opened
// without blocking and checked on the open descriptor, so what is checked is
// what is read.
// With maxBytes, a longer file is refused ("larger than N bytes") once that
// much has been read, so a file that keeps growing cannot fill memory.
inline constexpr std::size_t kNoSizeLimit = static_cast<std::size_t>(-1);
Result<std::string> readRegularFile(const std::string& path, std::size_t maxBytes = kNoSizeLimit);
// readRegularFile into a buffer that is emptied first, so one buffer (and
// its memory) can serve file after file.
Status readRegularFile(const std::string& path, std::string& into, std::size_t maxBytes = kNoSizeLimit);

// writeFile creates missing parent folders (0755) and replaces path with
// data (0644) through a temporary file in the same folder and a rename, so
// readers never see a half-written file.
Status writeFile(const std::string& path, std::string_view data);
Status mkdirAll(const std::string& path);

// createFile writes data to a new file at path (0644) in a folder that
// exists. It fails, touching nothing, when anything already holds the name
// (a symbolic link included); a write that fails part way removes the file.
Status createFile(const std::string& path, std::string_view data);
// replaceFile is writeFile for a path whose folder exists: a temporary file
// in that folder, renamed over path.
Status replaceFile(const std::string& path, std::string_view data);
// sameContent tells whether path is a regular file of exactly data's bytes;
// it reads the file only when the size matches, and never follows a link.
bool sameContent(const std::string& path, std::string_view data);

// ---- Working below one folder ----
//
// The *At functions work on a name in a folder given by an open descriptor
// (AT_FDCWD: the current folder, and name may then be a path). They never
// follow a symbolic link in the name's place; messages name the file as
// `shown`.

Status readRegularFileAt(int dir, const char* name, std::string& into, const std::string& shown);
// readHeadAt gives up to n first bytes of a regular file (empty on any failure).
std::string readHeadAt(int dir, const char* name, std::size_t n);
bool sameContentAt(int dir, const char* name, std::string_view data);
// createFileAt and replaceFileAt are createFile and replaceFile in dir.
Status createFileAt(int dir, const char* name, std::string_view data, const std::string& shown);
Status replaceFileAt(int dir, const char* name, std::string_view data, const std::string& shown);

// A temporary file replaceFile writes and renames over its target is named
// ".<name>.zarn-tmp-<pid>-<n>"; a process killed in between leaves one.
// TempName gives that name; IsTempName tells whether a file name is of
// that pattern.
std::string TempName(std::string_view name, unsigned long pid, unsigned n);
bool IsTempName(std::string_view name);

enum class Kind : std::uint8_t { Missing, Regular, Folder, Link, Other };
struct EntryInfo {
    Kind kind = Kind::Missing;
    std::uint64_t size = 0;
};
// entryAt looks at a name in dir without following a link.
EntryInfo entryAt(int dir, const char* name);

// Tree is a folder and the folders below it, each opened through the one
// above it with O_NOFOLLOW: whatever is swapped into the tree meanwhile, a
// name is always looked up in the folder that was checked, and a symbolic
// link met on the way down is an error, never followed. The root itself is
// opened by its path (it may be a link the user chose to write through).
// Descriptors stay open until the tree goes; it is for one thread at a time.
class Tree {
public:
    // open opens root; create makes it first (with its parents) when missing.
    static Result<Tree> open(const std::string& root, bool create);
    Tree() = default;
    Tree(Tree&& other) noexcept;
    Tree& operator=(Tree&& other) noexcept;
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    ~Tree();

    // folder gives the descriptor of the folder rel below the root ("" is
    // the root), or -1 with err set: ENOENT (missing; create makes it),
    // ELOOP (a link on the way), ENOTDIR (a file on the way) or another.
    int folder(std::string_view rel, bool create, int& err);
    // place gives the descriptor of a file's folder and its last name,
    // or fails saying why (a symbolic link on the way is named as one).
    struct Place {
        int dir = -1;
        std::string name;
    };
    Result<Place> place(std::string_view relFile, bool create);
    // removeFolder removes the folder rel when it is empty (false when it
    // is not, or cannot be removed) and forgets it.
    bool removeFolder(std::string_view rel);
    // shown is the path of rel below the root, for messages.
    std::string shown(std::string_view rel) const;
    const std::string& root() const { return root_; }
    int rootFd() const { return root_fd_; }

private:
    void closeAll();
    std::string root_;
    int root_fd_ = -1;
    std::map<std::string, int, std::less<>> open_;  // folder below the root -> descriptor
};

struct Stat {
    bool exists = false;
    bool isDir = false;
    std::int64_t mtimeNanos = 0;
};
// stat follows symbolic links; a missing or unreadable path gives exists=false.
Stat stat(const std::string& path);

struct DirEntry {
    std::string name;
    bool isDir = false;
};
// listDir returns the entries of a folder sorted by name (byte order).
Result<std::vector<DirEntry>> listDir(const std::string& path);

// removeAll removes a file or a tree; a missing path is not an error.
Status removeAll(const std::string& path);
Status removeFile(const std::string& path);

}  // namespace zarn::fs
