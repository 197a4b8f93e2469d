// init and clean: the example project, and removing generated output.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <unordered_set>

#include "cli/commands.h"
#include "cli/output_lock.h"
#include "cli/scaffold_files.h"
#include "config/cache.h"
#include "contract/loader.h"
#include "emitter/output.h"
#include "support/fsutil.h"
#include "support/term.h"

namespace zarn::cli {

namespace {

// Sets up an example project and removes generated output, as the init and clean commands. init
// refuses a folder that already has a configuration, then writes those compiled-in files that do
// not exist yet. clean resolves the configuration, checks the output folder against the project's
// own paths, sorts its contents into a CleanPlan and either prints that plan or deletes by it,
// files before folders. For regular files the sorting rests on ownedByZarn, which consults the
// manifest first and the file's own text where the manifest does not settle it.
Status runInit() {
    for (const char* cfg : {"zarn/zarn.config.json", "zarn.config.json"}) {
        struct stat st {};
        // lstat looks at the name itself, so even a link that points nowhere counts as an existing
        // configuration.
        if (::lstat(cfg, &st) == 0) {
            std::cerr << term::red("Error:") << " zarn project already initialized in this directory\n";
            std::exit(1);
        }
    }
    for (std::size_t i = 0; i < scaffold::kFileCount; ++i) {
        const std::string path(scaffold::kFiles[i].path);
        // Never overwrite a file the user already has.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            std::cout << term::yellow("•") << " Skipped " << path << " (already exists)\n";
            continue;
        }
        // The first failed write ends the run; files created before it stay in place.
        if (auto err = fs::writeFile(path, scaffold::kFiles[i].content); !err.ok()) return err;
        std::cout << term::green("✓") << " Created " << path << "\n";
    }
    std::cout << "\n  " << term::bold("Zarn project ready.") << "\n\n"
              << "  Next steps:\n"
              << "    1. Edit zarn/models/ and zarn/modules/ to define your API\n"
              << "    2. Run: " << term::bold("zarn generate") << "\n";
    return ok();
}

// Filled by planClean and carried out by runClean. Each entry found lands in exactly one list, and
// the lists hold no absolute paths, so they must be joined with the output folder before use.
struct CleanPlan {
    std::vector<std::string> remove;  // files zarn wrote, relative to the output folder
    std::vector<std::string> keep;    // everything else
    std::vector<std::string> folders; // every folder below the output folder
};

// ownedByZarn tells whether a file of the output folder, name in the folder
// dir, is one zarn wrote.
bool ownedByZarn(const emitter::Manifest& m, int dir, const std::string& name, const std::string& rel) {
    if (rel == emitter::kManifestName) return true;
    if (auto it = m.Files.find(rel); it != m.Files.end()) {
        // Recorded by a run that was stopped before it wrote the file.
        return !emitter::IsPending(it->second) || emitter::PendingIsZarns(dir, name, it->second, nullptr);
    }
    if (auto it = m.Markers.find(rel); it != m.Markers.end()) {
        // A marker the application extended is the application's now.
        std::string text;
        return fs::readRegularFileAt(dir, name.c_str(), text, rel).ok() && emitter::HashMatches(text, it->second);
    }
    return emitter::CarriesBanner(emitter::ReadHead(dir, name));
}

// walkClean sorts the entries of the folder rel (open as dir) and of every
// folder below it. Each folder is opened through the one above it without
// following a link, so a link swapped in meanwhile is never walked into; it
// stays open only while it is walked (the output folder may hold a large
// tree of the user's, such as installed packages).
Status walkClean(const emitter::Manifest& manifest, const fs::Tree& tree, int dir, const std::string& rel,
                 CleanPlan& plan) {
    const int own = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = own < 0 ? nullptr : ::fdopendir(own);
    if (d == nullptr) {
        if (own >= 0) ::close(own);
        return errorf("failed to read {}: {}", tree.shown(rel), fs::errnoText(errno));
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(d);
    for (const auto& name : names) {
        const std::string path = rel.empty() ? name : rel + "/" + name;
        switch (fs::entryAt(dir, name.c_str()).kind) {
            case fs::Kind::Missing:
                break;  // gone since the listing
            case fs::Kind::Folder: {
                const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub < 0) {
                    if (errno != ENOENT) plan.keep.push_back(path);  // swapped for a link or a file since
                    break;
                }
                plan.folders.push_back(path);
                Status st = walkClean(manifest, tree, sub, path, plan);
                ::close(sub);
                if (!st.ok()) return st;
                break;
            }
            case fs::Kind::Regular:
                if (rel.empty() && emitter::IsLockName(name)) break;  // this run's own
                // A temporary file a killed run left is zarn's too.
                if (ownedByZarn(manifest, dir, name, path) || fs::IsTempName(name)) {
                    plan.remove.push_back(path);
                    break;
                }
                plan.keep.push_back(path);
                break;
            default:
                plan.keep.push_back(path);  // a link, or neither a file nor a folder
                break;
        }
    }
    return ok();
}

// planClean sorts the files below the output folder into zarn's and the
// rest. Symbolic links are never followed, so nothing outside is touched.
Result<CleanPlan> planClean(fs::Tree& tree) {
    const emitter::Manifest manifest = emitter::LoadManifest(tree);
    CleanPlan plan;
    if (auto st = walkClean(manifest, tree, tree.rootFd(), "", plan); !st.ok()) return st.error();
    std::sort(plan.remove.begin(), plan.remove.end());
    std::sort(plan.keep.begin(), plan.keep.end());
    return plan;
}

std::string files(std::size_t n) { return n == 1 ? "1 file" : fmt::format("{} files", n); }

Status runClean(bool dryRun) {
    config::FlagOverrides none;
    auto cfg = config::BuildResolved(none);
    if (!cfg.ok()) return cfg.error();
    struct stat st {};
    if (::lstat(cfg->Out.c_str(), &st) != 0) {
        std::cout << term::green("✓") << " Nothing to clean — output directory does not exist\n";
        return ok();
    }
    // The contract files are read only to know which folders to protect.
    auto loaded = loader::Parse(cfg->Input, &cfg->Aliases);
    if (auto err = checkOutputFolder(*cfg, loaded.files, "remove"); !err.ok()) return err;
    if (!fs::stat(cfg->Out).isDir) return errorf("refusing to remove {}: it is not a folder", cfg->Out);

    // A dry run changes nothing, so it takes no lock; clean holds it from
    // reading the folder until the last file is gone.
    OutputLock lock;
    if (!dryRun) {
        auto locked = lockOutput(cfg->Out, false);
        if (!locked.ok()) return locked.error();
        lock = std::move(*locked);
    }
    auto tree = fs::Tree::open(cfg->Out, false);
    if (!tree.ok()) return errorf("failed to read {}: {}", cfg->Out, tree.error().message());
    auto plan = planClean(*tree);
    if (!plan.ok()) return plan.error();
    const std::string shown = displayPath(cfg->Out);
    if (dryRun) {
        std::string out = term::green("✓") + " Dry run — nothing removed\n";
        out += fmt::format("Would remove {} zarn wrote in {}:\n", files(plan->remove.size()), shown);
        for (const auto& f : plan->remove) out += "  " + f + "\n";
        if (!plan->keep.empty())
            out += fmt::format("Would keep {} zarn did not write in {}\n", files(plan->keep.size()), shown);
        std::fputs(out.c_str(), stdout);
        return ok();
    }

    // Each file goes from the folder it was found in, which the tree keeps
    // open: a folder swapped for a link since is not followed.
    for (const auto& f : plan->remove) {
        auto at = tree->place(f, false);
        if (!at.ok()) return errorf("failed to remove {}: {}", tree->shown(f), at.error().message());
        if (::unlinkat(at->dir, at->name.c_str(), 0) != 0 && errno != ENOENT)
            return errorf("failed to remove {}: remove {}: {}", cfg->Out, tree->shown(f), fs::errnoText(errno));
    }
    // Folders that became empty go too, deepest first; others stay. One that
    // holds a file kept is not even tried.
    std::unordered_set<std::string_view> occupied;
    for (const auto& f : plan->keep)
        for (auto slash = f.rfind('/'); slash != std::string::npos && slash > 0; slash = f.rfind('/', slash - 1))
            if (!occupied.insert(std::string_view(f).substr(0, slash)).second) break;
    std::sort(plan->folders.begin(), plan->folders.end(), std::greater<>());
    for (const auto& d : plan->folders)
        if (occupied.count(d) == 0) (void)tree->removeFolder(d);
    *tree = fs::Tree();
    lock.Release();
    ::rmdir(cfg->Out.c_str());
    (void)fs::removeFile(fs::join(cfg->ConfigDir, cache::kFileName));
    std::cout << term::green("✓") << " Cleaned " << term::bold(cfg->Out) << "\n";
    if (!plan->keep.empty())
        std::cout << "Kept " << files(plan->keep.size()) << " zarn did not write in " << shown << "\n";
    return ok();
}

}  // namespace

// Takes positionals only so that surplus words reach rejectArguments, which must pass before
// anything is written.
Command addInit(CLI::App& root) {
    auto* cmd = root.add_subcommand("init", "Scaffold a new Zarn project in the current directory");
    cmd->footer("Examples:\n  mkdir my-api && cd my-api && zarn init");
    auto args = addPositionals(*cmd);
    return {cmd, [args]() -> Status {
                if (auto err = rejectArguments(*args, "init"); !err.ok()) return err;
                return runInit();
            }};
}

// The handler reads the flag when it runs, not when the command is built, because the parser sets
// it in between.
Command addClean(CLI::App& root) {
    auto* cmd = root.add_subcommand("clean", "Remove the generated output directory");
    cmd->footer(
        "Removes the files zarn wrote into the output folder (and the folders they leave\n"
        "empty) and the incremental cache; every other file stays.\n\n"
        "Examples:\n  zarn clean\n  zarn clean --dry-run");
    auto dryRun = std::make_shared<bool>(false);  // shared with the handler
    cmd->add_flag("--dry-run", *dryRun, "list what would be removed without removing anything");
    auto args = addPositionals(*cmd);
    return {cmd, [args, dryRun]() -> Status {
                if (auto err = rejectArguments(*args, "clean"); !err.ok()) return err;
                return runClean(*dryRun);
            }};
}

}  // namespace zarn::cli
