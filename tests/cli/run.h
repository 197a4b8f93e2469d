// Running the built zarn executable from tests: a child process in a given
// folder, its standard output and error captured in files, with a deadline.
#pragma once

#include "../temp_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zarn::clitest {

namespace stdfs = std::filesystem;

// A temporary folder removed with everything in it.
using Scratch = testsupport::TempDir;

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const std::string& path, const std::string& text) {
    stdfs::create_directories(stdfs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A zarn process running in the background.
class Process {
public:
    // env holds "NAME=value" entries set in the child on top of ours. The
    // child's output goes to files, so colour is forced on unless env says
    // otherwise ("FORCE_COLOR=" clears it).
    Process(const std::vector<std::string>& args, const std::string& cwd, std::vector<std::string> env = {}) {
        env.insert(env.begin(), "FORCE_COLOR=1");
        outPath_ = logs_.path() + "/stdout";
        errPath_ = logs_.path() + "/stderr";
        std::vector<std::string> argv{ZARN_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int in = ::open("/dev/null", O_RDONLY);
            if (out < 0 || err < 0 || in < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
            for (auto& e : env) ::putenv(e.data());
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execv(cargv[0], cargv.data());
            ::_exit(127);
        }
    }
    ~Process() {
        if (!exited_ && pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    std::string out() const { return slurp(outPath_); }
    std::string err() const { return slurp(errPath_); }
    void signal(int sig) const { ::kill(pid_, sig); }

    // waitUntil polls until pred(stdout, stderr) holds or the timeout passes.
    template <typename Pred>
    bool waitUntil(Pred pred, std::chrono::milliseconds timeout) const {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (pred(out(), err())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return pred(out(), err());
    }

    // wait returns the exit status, or -1 after killing a process that
    // outlived the timeout (or died from a signal).
    int wait(std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        for (;;) {
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) break;
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                exited_ = true;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    Scratch logs_;
    std::string outPath_, errPath_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// run executes zarn to completion (at most 20 seconds) in cwd.
inline RunResult run(const std::vector<std::string>& args, const std::string& cwd,
                     std::vector<std::string> env = {}) {
    Process p(args, cwd, std::move(env));
    int status = p.wait(std::chrono::seconds(20));
    return {status, p.out(), p.err()};
}

// watchLines counts the timestamped success lines of watch runs that say
// exactly what.
inline std::size_t watchLines(const std::string& out, const std::string& what) {
    static const std::regex kLine("\x1b\\[2m\\[[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\]\x1b\\[0m \x1b\\[32m✓\x1b\\[0m (.*)\n\n");
    std::size_t n = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), kLine); it != std::sregex_iterator(); ++it) {
        if ((*it)[1] == what) ++n;
    }
    return n;
}

}  // namespace zarn::clitest
