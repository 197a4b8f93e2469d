#include "cli/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <utility>

#include "emitter/output.h"
#include "support/fsutil.h"
#include "support/term.h"

namespace zarn::cli {
namespace {

constexpr std::chrono::milliseconds kRetry{25};

std::chrono::milliseconds lockWait() {
    const char* env = std::getenv("ZARN_LOCK_WAIT");
    if (env == nullptr || *env == '\0') return kLockWait;
    char* end = nullptr;
    const double seconds = std::strtod(env, &end);
    if (end == env || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 86400) return kLockWait;
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

int openFolder(const std::string& outDir, bool create) {
    int fd = ::open(outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create && fs::mkdirAll(outDir).ok())
        fd = ::open(outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

// holder names the process whose id the lock file holds.
std::string holder(int fd) {
    char buf[32];
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    std::string_view text(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return "another zarn process";
    return fmt::format("zarn process {}", text);
}

// sameFile tells whether the name still holds the file open as fd: a holder
// removes the file as it lets go, and a run that then locked the old file
// would lock nothing anyone else sees.
bool sameFile(int dir, int fd) {
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::fstatat(dir, emitter::kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

OutputLock::OutputLock(OutputLock&& other) noexcept
    : dir_(std::exchange(other.dir_, -1)), file_(std::exchange(other.file_, -1)) {}

OutputLock& OutputLock::operator=(OutputLock&& other) noexcept {
    if (this != &other) {
        Release();
        dir_ = std::exchange(other.dir_, -1);
        file_ = std::exchange(other.file_, -1);
    }
    return *this;
}

void OutputLock::Release() {
    if (file_ >= 0) {
        // Removed while still locked, so no run can lock this file after.
        if (sameFile(dir_, file_)) (void)::unlinkat(dir_, emitter::kLockName, 0);
        ::close(file_);
    }
    if (dir_ >= 0) ::close(dir_);
    file_ = dir_ = -1;
}

Result<OutputLock> lockOutput(const std::string& outDir, bool create) {
    const auto wait = lockWait();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const std::string shown = fs::join(outDir, emitter::kLockName);
    OutputLock lock;
    bool told = false;
    for (;;) {
        if (lock.dir_ < 0) {
            lock.dir_ = openFolder(outDir, create);
            if (lock.dir_ < 0) return errorf("open {}: {}", outDir, fs::errnoText(errno));
        }
        const int fd = ::openat(lock.dir_, emitter::kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            // The folder was removed (by a clean) since it was opened.
            if (errno == ENOENT) {
                ::close(lock.dir_);
                lock.dir_ = -1;
                if (std::chrono::steady_clock::now() < deadline) continue;
            }
            return errorf("open {}: {}", shown, fs::errnoText(errno));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (!sameFile(lock.dir_, fd)) {
                ::close(fd);  // let go by its holder meanwhile: lock the file that has the name now
                continue;
            }
            const std::string pid = fmt::format("{}\n", ::getpid());
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
                // The lock holds all the same; only the holder's name is missing.
            }
            lock.file_ = fd;
            return lock;
        }
        const int err = errno;
        if (err != EWOULDBLOCK && err != EINTR) {
            ::close(fd);
            return errorf("lock {}: {}", shown, fs::errnoText(err));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            std::string who = holder(fd);
            ::close(fd);
            return errorf("{} is in use by {}, which was still at work after {} s; run again once it has finished "
                          "(it holds {})",
                          outDir, who, fmt::format("{:g}", static_cast<double>(wait.count()) / 1000), shown);
        }
        if (!told) {
            std::cerr << term::yellow("•") << " Waiting for " << holder(fd) << " to finish with " << outDir << "\n"
                      << std::flush;
            told = true;
        }
        ::close(fd);
        std::this_thread::sleep_for(kRetry);
    }
}

}  // namespace zarn::cli
