/*
 * Wraps POSIX file calls so that failures come back as Status or Result values with a readable
 * path, and adds purely textual path helpers beside them. Reads open a descriptor, check it with
 * fstat and pass it to a shared loop that closes it. Replacing a file goes through a temporary
 * neighbour and a rename, while creating one refuses a name that is taken. Tree holds an open root
 * folder and a cache of folder descriptors below it, and its place gives the descriptor and last
 * name that the functions ending in At work on. Those descriptors belong to the Tree, so they must
 * not be used once it is gone.
 */
#include "support/fsutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace zarn::fs {

namespace {

// isClean tells whether clean gives the path back unchanged: it has no
// empty, "." or ".." element and no trailing slash. Most paths zarn builds
// are, so they cost one scan and no rewriting.
bool isClean(std::string_view p) {
    if (p.empty()) return false;
    // A lone "." counts as not clean although clean returns it as it is; it only takes the slower
    // walk, which ends with the same ".".
    if (p.size() == 1) return p[0] != '.';
    if (p.back() == '/') return false;
    // The root slash is skipped here, otherwise the empty text before it would count as an empty
    // element.
    std::size_t i = p[0] == '/' ? 1 : 0;
    for (;;) {
        std::size_t j = p.find('/', i);
        if (j == std::string_view::npos) j = p.size();
        std::size_t len = j - i;
        if (len == 0) return false;
        // Only the exact names "." and ".." are caught: ".git" and "..." pass, because the length
        // is tested along with the dots.
        if (p[i] == '.' && (len == 1 || (len == 2 && p[i + 1] == '.'))) return false;
        if (j == p.size()) return true;
        i = j + 1;
    }
}

// cleanWalk rewrites the path element by element into one string: "."
// and empty elements go, ".." takes back the element before it, or stays
// in front of a relative path, or goes at the root.
std::string cleanWalk(std::string_view path) {
    const bool rooted = !path.empty() && path[0] == '/';
    std::string out;
    out.reserve(path.size());
    if (rooted) out.push_back('/');
    // The floor is 1 for a rooted path and 0 for a relative one. A separator is added only above
    // it, so "/" plus "a" becomes "/a" and not "//a".
    const std::size_t floor = out.size();
    // For "../../a/../b" the mark moves to 2 and then 5 as the leading ".." elements are kept; "a"
    // is added and taken back down to 5, and the result is "../../b".
    std::size_t dotdot = floor;  // out[0, dotdot) is never taken back
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (out.size() > dotdot) {
                // Cuts the last element together with its separator: "/a/b" shrinks to "/a". From
                // "/a" the scan stops at the mark, 1, so the root slash survives.
                std::size_t w = out.size() - 1;
                while (w > dotdot && out[w] != '/') --w;
                out.resize(w);
            } else if (!rooted) {
                if (!out.empty()) out.push_back('/');
                out.append("..");
                dotdot = out.size();
            }
            continue;
        }
        if (out.size() > floor) out.push_back('/');
        out.append(part);
    }
    // Nothing is left for an empty path or for one that cancels itself out, such as "a/..".
    if (out.empty()) return ".";
    return out;
}

}  // namespace

std::string clean(std::string_view path) {
    if (isClean(path)) return std::string(path);
    return cleanWalk(path);
}

std::string join(std::string_view a, std::string_view b) {
    // Two empty parts give an empty string, not the "." that clean would make of them.
    if (a.empty() && b.empty()) return "";
    if (a.empty()) return clean(b);
    if (b.empty()) return clean(a);
    std::string s;
    s.reserve(a.size() + 1 + b.size());
    s.append(a);
    // An absolute second part does not replace the first: "a" and "/b" give "a//b", which the walk
    // turns into "a/b". A ".." in the second part can climb out of the first.
    s.push_back('/');
    s.append(b);
    if (isClean(s)) return s;
    return cleanWalk(s);
}

std::string join(std::string_view a, std::string_view b, std::string_view c) {
    return join(join(a, b), c);
}

Result<std::string> cwd() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    if (ec) return errorf("getwd: {}", ec.message());
    return p.string();
}

Result<std::string> abs(std::string_view path) {
    // Only a relative path needs the working directory, so an absolute one cannot fail here. An
    // empty path gives the working directory itself.
    if (!path.empty() && path[0] == '/') return clean(path);
    auto wd = cwd();
    if (!wd.ok()) return wd.error();
    return join(*wd, path);
}

// Trailing slashes are ignored, so "a/b//" gives "b". The size tests keep "/" as "/" instead of
// reducing it to nothing.
std::string base(std::string_view path) {
    if (path.empty()) return ".";
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto i = path.rfind('/');
    if (i != std::string_view::npos && path.size() > 1) path = path.substr(i + 1);
    return std::string(path);
}

// Cuts at the last slash, even a trailing one: "a/b/" gives "a/b", whereas base would name "b" for
// the same path.
std::string dir(std::string_view path) {
    auto i = path.rfind('/');
    if (i == std::string_view::npos) return ".";
    if (i == 0) return "/";
    return clean(path.substr(0, i));  // cleaning drops a trailing slash anyway
}

// Scans backwards and stops at a slash, so a dot in a folder name does not count: "a.b/c" gives
// "", "a.tar.gz" gives ".gz", and ".env" gives all of ".env".
std::string ext(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        char c = path[i - 1];
        if (c == '/') break;
        if (c == '.') return std::string(path.substr(i - 1));
    }
    return "";
}

std::string rel(std::string_view basepath, std::string_view target) {
    std::error_code ec;
    // Works on the text alone, without resolving links or asking whether either path exists: from
    // "a/b" to "a/c/d" is "../c/d".
    auto r = std::filesystem::path(std::string(target)).lexically_relative(std::string(basepath));
    std::string s = r.string();
    return s.empty() ? "." : s;
}

std::string errnoText(int err) {
    std::string s = std::strerror(err);
    // The first letter is lowered because the text follows a prefix, as in "open x: no such file
    // or directory". The cast to unsigned char is needed since tolower is undefined for negative
    // values other than EOF.
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

namespace {

// readOpen reads the rest of an open file into data and closes it; more
// than maxBytes is an error.
Status readOpen(int fd, const std::string& path, const struct stat& st, std::string& data,
                std::size_t maxBytes = kNoSizeLimit) {
    // The descriptor belongs to this function from here on: each way out closes it, so callers
    // must not close it again.
    data.clear();
    auto tooLarge = [&] {
        ::close(fd);
        data.clear();
        return errorf("read {}: larger than {} bytes", path, maxBytes);
    };
    // Refuses early, before memory is reserved. The size is only what fstat saw, so the loop
    // checks the limit again for a file that grows or reports size 0.
    if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > maxBytes) return tooLarge();
    if (st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // errno is saved first because close may overwrite it.
            int e = errno;
            ::close(fd);
            return errorf("read {}: {}", path, errnoText(e));
        }
        if (n == 0) break;
        // Subtracting keeps the test free of overflow, and it cannot wrap because data never
        // exceeds maxBytes. With a limit of 100 and 90 bytes held, a read of 10 is accepted and
        // one of 11 is refused.
        if (static_cast<std::size_t>(n) > maxBytes - data.size()) return tooLarge();
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok();
}

Result<std::string> readOpen(int fd, const std::string& path, const struct stat& st) {
    std::string data;
    if (auto err = readOpen(fd, path, st, data); !err.ok()) return err.error();
    return data;
}

}  // namespace

Result<std::string> readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errorf("open {}: {}", path, errnoText(errno));
    struct stat st {};
    // A failing fstat is not an error here; the read goes ahead and finds the end by itself.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return errorf("read {}: is a directory", path);
    }
    return readOpen(fd, path, st);
}

Result<std::string> readRegularFile(const std::string& path, std::size_t maxBytes) {
    std::string data;
    if (auto err = readRegularFile(path, data, maxBytes); !err.ok()) return err.error();
    return data;
}

namespace {

// Takes over fd and closes it on refusal too. The kind is checked on the open descriptor, not on
// the path, so the file that was checked is the file that is read. A refusal at this stage leaves
// `into` untouched.
Status readRegularOpen(int fd, const std::string& path, std::string& into, std::size_t maxBytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        return errorf("stat {}: {}", path, errnoText(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode)) return errorf("read {}: is a directory", path);
        return errorf("read {}: not a regular file", path);
    }
    // The descriptor was opened without blocking so that a FIFO could be
    // refused; a regular file reads the same either way.
    return readOpen(fd, path, st, into, maxBytes);
}

}  // namespace

Status readRegularFile(const std::string& path, std::string& into, std::size_t maxBytes) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before its kind could
    // be checked. A link in the path is followed, unlike in readRegularFileAt.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errorf("open {}: {}", path, errnoText(errno));
    return readRegularOpen(fd, path, into, maxBytes);
}

Status readRegularFileAt(int dir, const char* name, std::string& into, const std::string& shown) {
    // O_NOFOLLOW makes the open fail when name itself is a link. Since name is relative to dir,
    // messages use `shown` instead.
    int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return errorf("open {}: {}", shown, errnoText(errno));
    return readRegularOpen(fd, shown, into, kNoSizeLimit);
}

// Gives at most the first n bytes. A file that cannot be opened, or is not regular, gives "", just
// as an empty file does, so callers cannot tell these apart.
std::string readHeadAt(int dir, const char* name, std::size_t n) {
    int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return "";
    struct stat st {};
    std::string out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        out.resize(n);
        std::size_t got = 0;
        // One read may return less than asked, so it repeats until n bytes, the end or an error;
        // what was read before an error is kept.
        while (got < n) {
            ssize_t r = ::read(fd, out.data() + got, n - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        out.resize(got);
    }
    ::close(fd);
    return out;
}

Status mkdirAll(const std::string& path) {
    std::string cur;
    std::string p = clean(path);
    std::size_t i = 0;
    // Makes each prefix in turn: for "/a/b" the first is empty and skipped, then come "/a" and
    // "/a/b". Folders made before a failure stay.
    while (i <= p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        cur = p.substr(0, j);
        i = j + 1;
        if (cur.empty()) continue;
        // EEXIST is accepted because the folder may be there already or be made by another process
        // in the meantime. It is also what a plain file gives, which is why stat follows; stat
        // accepts a link to a folder.
        if (::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) {
            return errorf("mkdir {}: {}", cur, errnoText(errno));
        }
        struct stat st {};
        if (::stat(cur.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            return errorf("mkdir {}: not a directory", cur);
        }
    }
    return ok();
}

namespace {

// umask reports the old mask only while setting a new one, so the mask is set to 0 and put
// straight back. This happens once, and later changes of the mask are not noticed. A mask of 022
// shares no bit with 0644, so fillAndClose needs no fchmod; 077 shares 044 and would leave the
// file at 0600.
mode_t processUmask() {
    static const mode_t mask = [] {
        mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

// ignoreSizeSignal makes writing past the file-size limit an error instead
// of a kill: the system would end the process mid-write and leave the file
// behind; as an error, the write is reported and the file removed.
void ignoreSizeSignal() {
    // The setting holds for the whole process and is made on the first call. Afterwards a write
    // past the limit fails with EFBIG, which fillAndClose returns like other errors.
    static const bool ignored = [] { return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR; }();
    (void)ignored;
}

// fillAndClose writes data to a freshly created fd and closes it; it gives
// 0 or the errno of the failing call.
int fillAndClose(int fd, std::string_view data) {
    // open narrows the mode by the umask; generated files are always
    // rw-r--r--, so correct it where the umask takes away from that.
    if ((processUmask() & 0644) != 0) ::fchmod(fd, 0644);
    const char* p = data.data();
    std::size_t left = data.size();
    // write may take only part of the data, so the pointer and the count move on by what was
    // accepted. Empty data skips the loop and leaves an empty file.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return e;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts as a write
    // failure.
    if (::close(fd) != 0) return errno;
    return 0;
}

}  // namespace

Status writeFile(const std::string& path, std::string_view data) {
    std::string parent = dir(path);
    struct stat pst {};
    // Checking first spares the usual case, an existing folder, the walk through all its parents.
    if (::stat(parent.c_str(), &pst) != 0 || !S_ISDIR(pst.st_mode)) {
        if (auto err = mkdirAll(parent); !err.ok()) return err;
    }
    return replaceFile(path, data);
}

namespace {

// TempName writes this mark and IsTempName looks for it, so the two must keep to the same layout.
constexpr std::string_view kTempMark = ".zarn-tmp-";

}  // namespace

// For "a.go", process 12 and counter 3 the name is ".a.go.zarn-tmp-12-3".
std::string TempName(std::string_view name, unsigned long pid, unsigned n) {
    return fmt::format(".{}{}{}-{}", name, kTempMark, pid, n);
}

bool IsTempName(std::string_view name) {
    // ".<name>.zarn-tmp-<pid>-<n>", <name> not empty, both numbers digits.
    if (name.size() < 2 || name[0] != '.') return false;
    // The last mark decides, so a file whose own name contains the mark is still recognised. A
    // position below 2 would leave no character for the name after the leading dot.
    const auto mark = name.rfind(kTempMark);
    if (mark == std::string_view::npos || mark < 2) return false;
    std::string_view rest = name.substr(mark + kTempMark.size());
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos) return false;
    auto digits = [](std::string_view d) {
        // 20 digits are enough for the largest 64-bit number. A second dash is no digit, so
        // "1-2-3" after the mark is refused.
        return !d.empty() && d.size() <= 20 && d.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

Status replaceFile(const std::string& path, std::string_view data) {
    std::string_view name = path;
    std::string parent = ".";
    if (auto slash = name.rfind('/'); slash != std::string_view::npos) {
        // For "/x" the part before the slash is empty, so the root has to be named explicitly.
        parent = slash == 0 ? std::string("/") : std::string(name.substr(0, slash));
        name.remove_prefix(slash + 1);
    }
    int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errorf("open {}: {}", path, errnoText(errno));
    Status st = replaceFileAt(dir, std::string(name).c_str(), data, path);
    ::close(dir);
    return st;
}

// The data goes to a temporary file in the same folder, which is then renamed over name. Readers
// therefore see the old content or the complete new one, and a failed write leaves the old file as
// it was. If name is a link, the link itself is replaced, not its target.
Status replaceFileAt(int dir, const char* name, std::string_view data, const std::string& shown) {
    ignoreSizeSignal();
    static std::atomic<unsigned> counter{0};
    static const pid_t pid = ::getpid();
    // The process id keeps separate runs apart, and the atomic counter does so for threads and
    // repeated calls within one.
    const std::string tmp = TempName(name, static_cast<unsigned long>(pid), counter++);
    // O_EXCL fails if the temporary name exists, even as a link, so no other file is written
    // through it.
    int fd = ::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errorf("open {}: {}", shown, errnoText(errno));
    if (int e = fillAndClose(fd, data); e != 0) {
        ::unlinkat(dir, tmp.c_str(), 0);
        return errorf("write {}: {}", shown, errnoText(e));
    }
    // Both names are relative to the same descriptor, which keeps the rename within one folder.
    if (::renameat(dir, tmp.c_str(), dir, name) != 0) {
        int e = errno;
        ::unlinkat(dir, tmp.c_str(), 0);
        return errorf("rename {}: {}", shown, errnoText(e));
    }
    return ok();
}

Status createFile(const std::string& path, std::string_view data) {
    // AT_FDCWD makes a relative path start at the working directory; an absolute path ignores it.
    return createFileAt(AT_FDCWD, path.c_str(), data, path);
}

Status createFileAt(int dir, const char* name, std::string_view data, const std::string& shown) {
    ignoreSizeSignal();
    // Unlike replaceFileAt, this writes under the final name, and O_EXCL turns an existing entry
    // into an error. The unlink after a failed write thus removes only a file this call has made.
    int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errorf("open {}: {}", shown, errnoText(errno));
    if (int e = fillAndClose(fd, data); e != 0) {
        ::unlinkat(dir, name, 0);
        return errorf("write {}: {}", shown, errnoText(e));
    }
    return ok();
}

bool sameContent(const std::string& path, std::string_view data) {
    return sameContentAt(AT_FDCWD, path.c_str(), data);
}

bool sameContentAt(int dir, const char* name, std::string_view data) {
    int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    // A differing size settles most changes without reading. Whatever prevents the comparison,
    // such as a missing file or a link, counts as different.
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == data.size();
    // Each read asks for one byte more than is left, so a short read (the
    // end of a regular file) settles it without a read that returns nothing;
    // a read cut short by a signal only makes the file look different.
    char buf[65536];
    std::size_t at = 0;
    while (same) {
        // For 10 bytes of data it asks for 11: getting 10 proves the end was reached, while
        // getting 11 shows that the file has grown.
        const std::size_t want = std::min(sizeof buf, data.size() - at + 1);
        ssize_t n = ::read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            same = false;
            break;
        }
        const auto got = static_cast<std::size_t>(n);
        // The length is tested before memcmp, which would otherwise read past the end of data.
        same = got <= data.size() - at && std::memcmp(buf, data.data() + at, got) == 0;
        at += got;
        if (got < want) {
            same = same && at == data.size();
            break;
        }
    }
    ::close(fd);
    return same;
}

EntryInfo entryAt(int dir, const char* name) {
    struct stat st {};
    EntryInfo out;
    // Links are not followed, so a link is reported as one even if its target is missing. When the
    // lookup fails, the default EntryInfo is returned.
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return out;
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.kind = S_ISREG(st.st_mode)   ? Kind::Regular
               : S_ISDIR(st.st_mode) ? Kind::Folder
               : S_ISLNK(st.st_mode) ? Kind::Link
                                     : Kind::Other;
    return out;
}

Result<Tree> Tree::open(const std::string& root, bool create) {
    Tree t;
    t.root_ = root;
    // The root itself may be a link to a folder, as O_NOFOLLOW is not set; only folders below it
    // are held to that rule.
    t.root_fd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Only a missing root is created; other failures, such as a file in its place, go to the error
    // below.
    if (t.root_fd_ < 0 && errno == ENOENT && create) {
        if (auto st = mkdirAll(root); !st.ok()) return st.error();
        t.root_fd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (t.root_fd_ < 0) return errorf("open {}: {}", root, errnoText(errno));
    return t;
}

// The source must end up without descriptors, or both destructors would close the same ones. A
// moved-from container has no guaranteed content, hence the explicit clear.
Tree::Tree(Tree&& other) noexcept
    : root_(std::move(other.root_)), root_fd_(std::exchange(other.root_fd_, -1)), open_(std::move(other.open_)) {
    other.open_.clear();
}

Tree& Tree::operator=(Tree&& other) noexcept {
    if (this != &other) {
        // The descriptors held so far are closed before they are overwritten, or they would leak.
        // The self-assignment test keeps this from closing the ones about to be taken over.
        closeAll();
        root_ = std::move(other.root_);
        root_fd_ = std::exchange(other.root_fd_, -1);
        open_ = std::move(other.open_);
        other.open_.clear();
    }
    return *this;
}

Tree::~Tree() { closeAll(); }

void Tree::closeAll() {
    for (auto& [rel, fd] : open_) ::close(fd);
    open_.clear();
    if (root_fd_ >= 0) ::close(root_fd_);
    root_fd_ = -1;
}

// Returns a descriptor that the Tree keeps and later closes; callers only borrow it. An empty rel
// is the root. On failure it returns -1 and sets err, which is otherwise left alone.
int Tree::folder(std::string_view rel, bool create, int& err) {
    if (rel.empty()) return root_fd_;
    if (auto it = open_.find(rel); it != open_.end()) return it->second;
    // Down from the nearest folder already open.
    int at = root_fd_;
    std::size_t done = 0;  // rel[0, done) is open
    // For "a/b/c" with only "a" open, it tries "a/b", then finds "a" and sets done to 2, so just
    // "b" and "c" remain. The test slash > 0 keeps slash - 1 from wrapping.
    for (auto slash = rel.rfind('/'); slash != std::string_view::npos && slash > 0; slash = rel.rfind('/', slash - 1)) {
        if (auto it = open_.find(rel.substr(0, slash)); it != open_.end()) {
            at = it->second;
            done = slash + 1;
            break;
        }
    }
    while (done <= rel.size()) {
        auto end = rel.find('/', done);
        if (end == std::string_view::npos) end = rel.size();
        const std::string name(rel.substr(done, end - done));
        // O_NOFOLLOW guards only the last element of a path, so opening one name at a time is what
        // refuses a link at any depth.
        int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            // EEXIST means something else made the entry since the first try; the second open
            // decides whether it is a usable folder.
            if (::mkdirat(at, name.c_str(), 0755) != 0 && errno != EEXIST) {
                err = errno;
                return -1;
            }
            fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            err = errno;
            // O_NOFOLLOW meets a link to a folder as ENOTDIR on some systems.
            if (err == ENOTDIR && entryAt(at, name.c_str()).kind == Kind::Link) err = ELOOP;
            return -1;
        }
        // Stored at once, so closeAll also reaches the folders opened before a later element
        // fails.
        open_.emplace(std::string(rel.substr(0, end)), fd);
        at = fd;
        done = end + 1;
    }
    return at;
}

// Splits "a/b.go" into the descriptor of "a" and the name "b.go"; a name without a slash lands in
// the root. The descriptor in the result is borrowed from the cache.
Result<Tree::Place> Tree::place(std::string_view relFile, bool create) {
    const auto slash = relFile.rfind('/');
    const std::string_view folderRel = slash == std::string_view::npos ? std::string_view() : relFile.substr(0, slash);
    int err = 0;
    int fd = folder(folderRel, create, err);
    if (fd < 0) {
        if (err == ELOOP) {
            // Name the link itself: the first folder on the way that is one.
            std::string_view prefix = folderRel;
            // Tries the prefixes from the shortest, without creating anything. If all of them
            // open, the link is the full folder path, which prefix already holds.
            for (std::size_t at = folderRel.find('/'); at != std::string_view::npos; at = folderRel.find('/', at + 1)) {
                int e = 0;
                if (folder(folderRel.substr(0, at), false, e) < 0) {
                    prefix = folderRel.substr(0, at);
                    break;
                }
            }
            return errorf("{} is a symbolic link; zarn writes only inside the output folder {}", shown(prefix), root_);
        }
        return errorf("open {}: {}", shown(folderRel), errnoText(err));
    }
    return Place{fd, std::string(slash == std::string_view::npos ? relFile : relFile.substr(slash + 1))};
}

bool Tree::removeFolder(std::string_view rel) {
    // The root is not removable through this call.
    if (rel.empty()) return false;
    const auto slash = rel.rfind('/');
    int err = 0;
    int parent = folder(slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash), false, err);
    if (parent < 0) return false;
    const std::string name(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
    // AT_REMOVEDIR deletes only an empty folder, so one that still has entries gives false and
    // stays.
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) return false;
    // The cached descriptor would still refer to the deleted folder, and folder would hand it out
    // for a new one of the same name.
    if (auto it = open_.find(rel); it != open_.end()) {
        ::close(it->second);
        open_.erase(it);
    }
    return true;
}

std::string Tree::shown(std::string_view rel) const {
    if (rel.empty()) return root_;
    return join(root_, rel);
}

Stat stat(const std::string& path) {
    struct stat st {};
    Stat out;
    // Follows links, unlike entryAt, so a link to a missing target leaves the default Stat.
    if (::stat(path.c_str(), &st) != 0) return out;
    out.exists = true;
    out.isDir = S_ISDIR(st.st_mode);
    // Widening to 64 bits before multiplying avoids overflow where time_t is narrower; 2 seconds
    // and 5 nanoseconds give 2000000005.
    out.mtimeNanos = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return out;
}

Result<std::vector<DirEntry>> listDir(const std::string& path) {
    DIR* d = ::opendir(path.c_str());
    if (!d) return errorf("open {}: {}", path, errnoText(errno));
    std::vector<DirEntry> out;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        bool isDir = e->d_type == DT_DIR;
        // Some file systems do not report the type. lstat then answers without following links, so
        // a link to a folder is not a folder on either route.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::lstat((path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        out.push_back({std::move(name), isDir});
    }
    ::closedir(d);
    // readdir promises no order; sorting by name makes the result repeatable.
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
}

Status removeAll(const std::string& path) {
    std::error_code ec;
    // A path that does not exist is no error here, whereas removeFile reports it. Links inside are
    // removed, not followed.
    std::filesystem::remove_all(path, ec);
    if (ec) return errorf("remove {}: {}", path, ec.message());
    return ok();
}

Status removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return errorf("remove {}: {}", path, errnoText(errno));
    return ok();
}

}  // namespace zarn::fs
