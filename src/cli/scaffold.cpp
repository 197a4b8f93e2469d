// init and clean: the example project, and removing generated output.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "cli/commands.h"
#include "cli/scaffold_files.h"
#include "config/cache.h"
#include "contract/loader.h"
#include "emitter/output.h"
#include "support/fsutil.h"
#include "support/term.h"

namespace zarn::cli {

namespace {

Status runInit() {
    for (const char* cfg : {"zarn/zarn.config.json", "zarn.config.json"}) {
        struct stat st {};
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
        if (auto err = fs::writeFile(path, scaffold::kFiles[i].content); !err.ok()) return err;
        std::cout << term::green("✓") << " Created " << path << "\n";
    }
    std::cout << "\n  " << term::bold("Zarn project ready.") << "\n\n"
              << "  Next steps:\n"
              << "    1. Edit zarn/models/ and zarn/modules/ to define your API\n"
              << "    2. Run: " << term::bold("zarn generate") << "\n";
    return ok();
}

struct CleanPlan {
    std::vector<std::string> remove;  // files zarn wrote, relative to the output folder
    std::vector<std::string> keep;    // everything else
    std::vector<std::string> folders; // every folder below the output folder
};

// ownedByZarn tells whether a file of the output folder is one zarn wrote.
bool ownedByZarn(const emitter::Manifest& m, const std::string& outDir, const std::string& rel) {
    if (rel == emitter::kManifestName) return true;
    const std::string path = fs::join(outDir, rel);
    if (auto it = m.Files.find(rel); it != m.Files.end()) {
        // Recorded by a run that was stopped before it wrote the file.
        return !emitter::IsPending(it->second) || emitter::PendingIsZarns(path, it->second, nullptr);
    }
    if (auto it = m.Markers.find(rel); it != m.Markers.end()) {
        // A marker the application extended is the application's now.
        auto text = fs::readRegularFile(path);
        return text.ok() && emitter::HashMatches(*text, it->second);
    }
    return emitter::CarriesBanner(emitter::ReadHead(path));
}

// planClean sorts the files below the output folder into zarn's and the
// rest. Symbolic links are never followed, so nothing outside is touched.
Result<CleanPlan> planClean(const std::string& outDir) {
    namespace stdfs = std::filesystem;
    const emitter::Manifest manifest = emitter::LoadManifest(outDir);
    CleanPlan plan;
    std::error_code ec;
    stdfs::recursive_directory_iterator it(outDir, ec), end;
    if (ec) return errorf("failed to read {}: {}", outDir, ec.message());
    for (; it != end; it.increment(ec)) {
        if (ec) return errorf("failed to read {}: {}", outDir, ec.message());
        const std::string rel = stdfs::path(it->path()).lexically_relative(outDir).generic_string();
        if (it->is_symlink(ec)) {
            plan.keep.push_back(rel);
        } else if (it->is_directory(ec)) {
            plan.folders.push_back(rel);
        } else if (it->is_regular_file(ec) && ownedByZarn(manifest, outDir, rel)) {
            plan.remove.push_back(rel);
        } else {
            plan.keep.push_back(rel);
        }
    }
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

    auto plan = planClean(cfg->Out);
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

    for (const auto& f : plan->remove) {
        if (auto err = fs::removeFile(fs::join(cfg->Out, f)); !err.ok())
            return errorf("failed to remove {}: {}", cfg->Out, err.error().message());
    }
    // Folders that became empty go too, deepest first; others stay.
    std::sort(plan->folders.begin(), plan->folders.end(), std::greater<>());
    for (const auto& d : plan->folders) ::rmdir(fs::join(cfg->Out, d).c_str());
    ::rmdir(cfg->Out.c_str());
    (void)fs::removeFile(fs::join(cfg->ConfigDir, cache::kFileName));
    std::cout << term::green("✓") << " Cleaned " << term::bold(cfg->Out) << "\n";
    if (!plan->keep.empty())
        std::cout << "Kept " << files(plan->keep.size()) << " zarn did not write in " << shown << "\n";
    return ok();
}

}  // namespace

Command addInit(CLI::App& root) {
    auto* cmd = root.add_subcommand("init", "Scaffold a new Zarn project in the current directory");
    cmd->footer("Examples:\n  mkdir my-api && cd my-api && zarn init");
    auto args = addPositionals(*cmd);
    return {cmd, [args]() -> Status {
                if (auto err = rejectArguments(*args, "init"); !err.ok()) return err;
                return runInit();
            }};
}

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
