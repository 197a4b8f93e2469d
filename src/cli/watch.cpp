// watch: a full run, then incremental runs half a second after each change.
//
// The main thread polls the contract files, the folders whole-folder
// imports list (a file added there changes the folder's time) and the
// configuration every 200 ms, and waits for Ctrl-C. A file that vanished
// stays watched, so its return is a change. A change (re)arms a 500 ms deadline; one worker thread performs
// the delayed runs in turn, so two runs never overlap on the same output.
// The watched table and the error flag live under one mutex. Stopping never
// waits on a run that does not end: the process leaves without it, after
// any write in progress finished.
#include <signal.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "cli/commands.h"
#include "support/fsutil.h"
#include "support/term.h"

namespace zarn::cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(200);
constexpr auto kDebounce = std::chrono::milliseconds(500);
// How long a stop waits for a run in progress to end on its own.
constexpr auto kStopGrace = std::chrono::milliseconds(1000);

// What a poll saw of one file; a missing or unreadable file is a state too,
// so its disappearance is one change, not a change on every poll.
struct FileState {
    bool exists = false;
    std::int64_t mtime = 0;
    bool operator==(const FileState&) const = default;
};
using WatchTable = std::unordered_map<std::string, FileState>;

FileState look(const std::string& path) {
    auto st = fs::stat(path);
    return {st.exists, st.exists ? st.mtimeNanos : 0};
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
    Watcher(const emitter::Registry& registry, config::FlagOverrides flags, config::ResolvedConfig cfg)
        : registry_(registry), flags_(std::move(flags)), cfg_(std::move(cfg)) {}

    Status run(const sigset_t& signals) {
        std::cout << term::bold("zarn watch") << "  •  watching for changes  •  Ctrl-C to stop\n\n" << std::flush;
        // Every run, the first included, happens on the worker, so the stop
        // signals are answered even while a run does not end.
        busy_ = true;  // the first run is due at once
        std::thread worker([this] { work(); });
        timespec poll{0, std::chrono::duration_cast<std::chrono::nanoseconds>(kPollInterval).count()};
        for (;;) {
            int sig = sigtimedwait(&signals, nullptr, &poll);
            if (sig > 0) break;
            tick();
        }
        std::unique_lock lock(mu_);
        stopping_ = true;
        cv_.notify_all();
        if (cv_.wait_for(lock, kStopGrace, [this] { return !busy_; })) {
            lock.unlock();
            worker.join();
            std::cout << "\nWatch stopped.\n" << std::flush;
            return ok();
        }
        // A run that does not end must not keep the process alive. Its output
        // only reaches the disk under the write lock: taking it waits for a
        // write in progress and keeps the run from starting one.
        lock.unlock();
        std::lock_guard writes(outputWriteLock());
        std::cout << "\nWatch stopped.\n" << std::flush;
        std::fflush(nullptr);
        std::_Exit(0);
    }

private:
    // rebuildTable watches what the run loaded, plus the entry and the
    // configuration files, so a start with a broken contract still notices
    // the fix. After a loading failure the earlier files stay watched too.
    // A file watched before keeps the state the polls saw: a change saved
    // while the run went on is then still noticed, and run for, by the next
    // poll instead of being taken as seen.
    void rebuildTable(const GenerateResult& r) {
        std::vector<std::string> paths = r.error.ok() || !r.files.empty() ? r.files : r.entered;
        paths.push_back(cfg_.Input);
        for (auto& f : configFiles(cfg_)) paths.push_back(std::move(f));
        for (const auto& d : r.folders) paths.push_back(d);
        std::lock_guard lock(mu_);
        WatchTable next;
        // After a loading failure everything stays watched; otherwise what
        // the run did not read stays watched while it is missing, so that a
        // file deleted and written again is noticed when it comes back.
        for (const auto& [path, state] : table_) {
            if (r.files.empty() || !state.exists) next.emplace(path, state);
        }
        for (const auto& p : paths) {
            auto known = table_.find(p);
            next[p] = known != table_.end() ? known->second : look(p);
        }
        table_ = std::move(next);
    }

    void tick() {
        std::lock_guard lock(mu_);
        bool changed = false;
        for (auto& [path, state] : table_) {
            FileState now = look(path);
            if (now == state) continue;
            state = now;
            pending_.insert(path);
            changed = true;
        }
        if (!changed) return;
        deadline_ = Clock::now() + kDebounce;
        armed_ = true;
        cv_.notify_all();
    }

    void firstRun() {
        emitter::EmitOptions opts{cfg_.BaseUrl, cfg_.OpenAPI};
        auto first = runGenerate(registry_, cfg_, false, opts);
        if (!first.error.ok()) {
            std::cerr << term::red("error: ") << first.error.error().message() << "\n" << std::flush;
        } else {
            std::cout << term::green("✓") << " Ready (" << first.modules.size() << " module(s)) → " << cfg_.Out
                      << "\n";
        }
        std::cout << "\n" << std::flush;
        rebuildTable(first);
    }

    void work() {
        firstRun();
        std::unique_lock lock(mu_);
        busy_ = false;
        cv_.notify_all();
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
            busy_ = true;
            std::set<std::string> changed;
            changed.swap(pending_);
            lock.unlock();
            runOnce(changed);
            lock.lock();
            busy_ = false;
            cv_.notify_all();
        }
    }

    // changedText names the files behind a run, relative to the current
    // folder where possible.
    static std::string changedText(const std::set<std::string>& changed) {
        std::vector<std::string> shown;
        auto wd = fs::cwd();
        for (const auto& p : changed) shown.push_back(wd.ok() ? fs::rel(*wd, p) : p);
        return joinNames(shown);
    }

    void runOnce(const std::set<std::string>& changed) {
        std::string ts = timestamp();
        emitter::EmitOptions opts{cfg_.BaseUrl, cfg_.OpenAPI};
        auto r = runGenerate(registry_, cfg_, true, opts);
        if (!r.note.empty()) std::cerr << ts << " note: " << r.note << "\n" << std::flush;
        const std::string because = changed.empty() ? "" : " (changed: " + changedText(changed) + ")";
        const std::string stale = configChanged(changed);
        {
            std::lock_guard lock(mu_);
            if (!stale.empty()) {
                // The run used the configuration watch started with, so its
                // output is not what a fresh run would write: no ✓.
                std::cerr << ts << " " << term::yellow("warning:") << " " << stale
                          << " changed; stop watch and start it again to apply it\n"
                          << std::flush;
                std::cout << "\n" << std::flush;
            } else if (!r.error.ok()) {
                if (!errorShown_) {
                    std::cerr << ts << " " << term::red("error:") << " " << r.error.error().message() << "\n"
                              << std::flush;
                    std::cout << "\n" << std::flush;
                }
                errorShown_ = true;
            } else {
                if (!r.modules.empty()) {
                    std::cout << ts << " " << term::green("✓") << " " << joinNames(r.modules) << because << "\n";
                } else {
                    std::cout << ts << " " << term::green("✓") << " nothing to regenerate" << because << "\n";
                }
                std::cout << removedLine(r.removed, false) << "\n";
                std::cout << std::flush;
                errorShown_ = false;
            }
        }
        rebuildTable(r);
    }

    // configChanged names the changed configuration files when the
    // configuration they give now is not the one watch runs with ("" when
    // it is the same, as after a touch).
    std::string configChanged(const std::set<std::string>& changed) const {
        std::set<std::string> configs;
        for (const auto& f : configFiles(cfg_))
            if (changed.count(f)) configs.insert(f);
        if (configs.empty()) {
            // A configuration file that appeared where none was.
            for (const auto& f : changed)
                if (fs::base(f) == "zarn.config.json") configs.insert(f);
            if (configs.empty()) return "";
        }
        auto now = config::BuildResolved(flags_);
        if (now.ok() && cacheTarget(*now) == cacheTarget(cfg_)) return "";
        return changedText(configs);
    }

    const emitter::Registry& registry_;
    const config::FlagOverrides flags_;
    const config::ResolvedConfig cfg_;
    std::mutex mu_;
    std::condition_variable cv_;
    WatchTable table_;
    std::set<std::string> pending_;  // files changed since the last run began
    bool errorShown_ = false;
    bool armed_ = false;
    bool busy_ = false;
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
                if (auto err = rejectArguments(*args, "watch", "name the contract with --input"); !err.ok())
                    return err;
                // Block the stop signals before any thread starts, so that
                // only the polling loop receives them.
                sigset_t signals;
                sigemptyset(&signals);
                sigaddset(&signals, SIGINT);
                sigaddset(&signals, SIGTERM);
                pthread_sigmask(SIG_BLOCK, &signals, nullptr);
                auto cfg = config::BuildResolved(flags->given());
                if (!cfg.ok()) return cfg.error();
                Watcher w(registry, flags->given(), std::move(cfg).value());
                return w.run(signals);
            }};
}

}  // namespace zarn::cli
