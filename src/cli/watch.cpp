// watch: a full run, then incremental runs half a second after each change.
//
// The main thread polls the contract files every 200 ms and waits for
// Ctrl-C. A change (re)arms a 500 ms deadline; one worker thread performs
// the delayed runs in turn, so two runs never overlap on the same output.
// The watched table and the error flag live under one mutex.
#include <signal.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "cli/commands.h"
#include "support/fsutil.h"
#include "support/term.h"

namespace zarn::cli {
namespace {

using Clock = std::chrono::steady_clock;
using WatchTable = std::unordered_map<std::string, std::int64_t>;

constexpr auto kPollInterval = std::chrono::milliseconds(200);
constexpr auto kDebounce = std::chrono::milliseconds(500);

WatchTable buildTable(const std::vector<std::string>& files) {
    WatchTable t;
    for (const auto& f : files) {
        auto st = fs::stat(f);
        if (st.exists) t[f] = st.mtimeNanos;
    }
    return t;
}

std::string timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return term::dim(std::string("[") + buf + "]");
}

class Watcher {
public:
    Watcher(const emitter::Registry& registry, config::ResolvedConfig cfg)
        : registry_(registry), cfg_(std::move(cfg)) {}

    Status run(const sigset_t& signals) {
        std::cout << term::bold("zarn watch") << "  •  watching for changes  •  Ctrl-C to stop\n\n" << std::flush;
        emitter::EmitOptions opts{cfg_.BaseUrl, false};
        auto first = runGenerate(registry_, cfg_, false, opts);
        if (!first.error.ok()) {
            std::cerr << term::red("error: ") << first.error.error().message() << "\n" << std::flush;
        } else {
            std::cout << term::green("✓") << " Ready (" << first.modules.size() << " module(s)) → " << cfg_.Out
                      << "\n";
        }
        std::cout << "\n" << std::flush;
        table_ = buildTable(first.files);

        std::thread worker([this] { work(); });
        timespec poll{0, std::chrono::duration_cast<std::chrono::nanoseconds>(kPollInterval).count()};
        for (;;) {
            int sig = sigtimedwait(&signals, nullptr, &poll);
            if (sig > 0) break;
            tick();
        }
        {
            std::lock_guard lock(mu_);
            stopping_ = true;
        }
        cv_.notify_all();
        worker.join();  // lets a run in progress finish writing
        std::cout << "\nWatch stopped.\n" << std::flush;
        return ok();
    }

private:
    void tick() {
        std::lock_guard lock(mu_);
        bool changed = false;
        for (const auto& [path, mtime] : table_) {
            auto st = fs::stat(path);
            if (!st.exists || st.mtimeNanos != mtime) {
                changed = true;
                break;
            }
        }
        if (!changed) return;
        for (auto& [path, mtime] : table_) {
            auto st = fs::stat(path);
            if (st.exists) mtime = st.mtimeNanos;
        }
        deadline_ = Clock::now() + kDebounce;
        armed_ = true;
        cv_.notify_all();
    }

    void work() {
        std::unique_lock lock(mu_);
        for (;;) {
            if (stopping_) return;
            if (!armed_) {
                cv_.wait(lock);
                continue;
            }
            if (Clock::now() < deadline_) {
                cv_.wait_until(lock, deadline_);
                continue;
            }
            armed_ = false;
            lock.unlock();
            runOnce();
            lock.lock();
        }
    }

    void runOnce() {
        std::string ts = timestamp();
        emitter::EmitOptions opts{cfg_.BaseUrl, false};
        auto r = runGenerate(registry_, cfg_, true, opts);
        std::lock_guard lock(mu_);
        if (!r.error.ok()) {
            if (!errorShown_) {
                std::cerr << ts << " " << term::red("error:") << " " << r.error.error().message() << "\n" << std::flush;
                std::cout << "\n" << std::flush;
            }
            errorShown_ = true;
        } else {
            if (!r.modules.empty()) {
                std::cout << ts << " " << term::green("✓") << " " << joinNames(r.modules) << "\n\n";
            } else {
                std::cout << ts << " " << term::green("✓") << " nothing to regenerate\n\n";
            }
            std::cout << std::flush;
            errorShown_ = false;
        }
        if (!r.files.empty()) table_ = buildTable(r.files);
    }

    const emitter::Registry& registry_;
    const config::ResolvedConfig cfg_;
    std::mutex mu_;
    std::condition_variable cv_;
    WatchTable table_;
    bool errorShown_ = false;
    bool armed_ = false;
    bool stopping_ = false;
    Clock::time_point deadline_;
};

}  // namespace

Command addWatch(CLI::App& root, const emitter::Registry& registry) {
    auto* cmd = root.add_subcommand("watch", "Watch .zarn files and auto-regenerate on change");
    cmd->footer(
        "Watches all .zarn files for changes and incrementally regenerates only\n"
        "the affected modules. Safe to run during development — never touches your\n"
        "application code. Use 'zarn generate' for deterministic production builds.");
    auto flags = std::make_shared<TargetFlags>();  // shared with the handler
    flags->attach(*cmd, registry);
    auto args = addPositionals(*cmd);
    return {cmd, [flags, args, &registry]() -> Status {
                // Block the stop signals before any thread starts, so that
                // only the polling loop receives them.
                sigset_t signals;
                sigemptyset(&signals);
                sigaddset(&signals, SIGINT);
                sigaddset(&signals, SIGTERM);
                pthread_sigmask(SIG_BLOCK, &signals, nullptr);
                auto cfg = config::BuildResolved(flags->given());
                if (!cfg.ok()) return cfg.error();
                Watcher w(registry, std::move(cfg).value());
                return w.run(signals);
            }};
}

}  // namespace zarn::cli
