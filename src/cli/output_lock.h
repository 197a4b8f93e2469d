// One run at a time in an output folder. generate, each cycle of watch and
// clean read the folder's record of zarn's files, change the files and
// write the record again; two such runs at once would each write a record
// without the other's files. A run holds an exclusive lock (flock) on
// .zarn.lock in the output folder from before it first reads the record
// until it has written it; a second run waits for it, a bounded time.
#pragma once

#include <chrono>
#include <string>

#include "support/error.h"

namespace zarn::cli {

// How long a run waits for another to finish with the output folder, unless
// ZARN_LOCK_WAIT gives another number of seconds.
inline constexpr std::chrono::milliseconds kLockWait{10000};

class OutputLock {
public:
    OutputLock() = default;
    OutputLock(OutputLock&& other) noexcept;
    OutputLock& operator=(OutputLock&& other) noexcept;
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;
    ~OutputLock() { Release(); }

    // Release removes the lock file and lets the lock go; a run waiting for
    // it then finds the name gone or taken by a new file, and locks that.
    void Release();
    bool Held() const { return file_ >= 0; }

private:
    friend Result<OutputLock> lockOutput(const std::string& outDir, bool create);
    int dir_ = -1;   // the output folder
    int file_ = -1;  // the lock file, locked
};

// lockOutput takes the lock of the output folder outDir, creating the
// folder first when create is set. It fails when another process still
// holds the lock after the wait, naming that process.
Result<OutputLock> lockOutput(const std::string& outDir, bool create);

}  // namespace zarn::cli
