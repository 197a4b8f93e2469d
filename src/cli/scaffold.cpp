// init and clean: the example project, and removing generated output.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "cli/commands.h"
#include "cli/scaffold_files.h"
#include "config/cache.h"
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

// canonical resolves symbolic links where the path exists.
std::string canonical(const std::string& p) {
    std::error_code ec;
    auto c = std::filesystem::weakly_canonical(p, ec);
    return ec ? fs::clean(p) : fs::clean(c.string());
}

bool within(const std::string& inner, const std::string& outer) {
    if (outer == "/") return true;
    return inner == outer || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                              inner[outer.size()] == '/');
}

std::string homeDir() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "";
}

// checkRemovable refuses output folders whose removal would take the user's
// own files with it.
Status checkRemovable(const config::ResolvedConfig& cfg) {
    std::string out = canonical(cfg.Out);
    auto refuse = [&](std::string_view why) {
        return errorf("refusing to remove {}: {}", cfg.Out, why);
    };
    if (out == "/") return refuse("it is the file-system root");
    std::string home = homeDir();
    if (!home.empty() && out == canonical(home)) return refuse("it is the home folder");
    if (within(canonical(cfg.ConfigDir), out)) return refuse("it holds the project configuration");
    if (within(canonical(cfg.Input), out)) return refuse("it holds the entry contract");
    return ok();
}

Status runClean() {
    config::FlagOverrides none;
    auto cfg = config::BuildResolved(none);
    if (!cfg.ok()) return cfg.error();
    if (!fs::stat(cfg->Out).exists) {
        struct stat st {};
        if (::lstat(cfg->Out.c_str(), &st) != 0) {
            std::cout << term::green("✓") << " Nothing to clean — output directory does not exist\n";
            return ok();
        }
    }
    if (auto err = checkRemovable(*cfg); !err.ok()) return err;
    if (auto err = fs::removeAll(cfg->Out); !err.ok()) return errorf("failed to remove {}: {}", cfg->Out, err.error().message());
    (void)fs::removeFile(fs::join(cfg->ConfigDir, cache::kFileName));
    std::cout << term::green("✓") << " Cleaned " << term::bold(cfg->Out) << "\n";
    return ok();
}

}  // namespace

Command addInit(CLI::App& root) {
    auto* cmd = root.add_subcommand("init", "Scaffold a new Zarn project in the current directory");
    cmd->footer("Examples:\n  mkdir my-api && cd my-api && zarn init");
    auto args = addPositionals(*cmd);
    return {cmd, [args] { return runInit(); }};
}

Command addClean(CLI::App& root) {
    auto* cmd = root.add_subcommand("clean", "Remove the generated output directory");
    cmd->footer("Examples:\n  zarn clean");
    auto args = addPositionals(*cmd);
    return {cmd, [args] { return runClean(); }};
}

}  // namespace zarn::cli
