// Where generated output may go: never a folder whose removal or filling
// would reach the user's own project, home or the whole file system.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <unordered_map>

#include "cli/commands.h"
#include "support/fsutil.h"

namespace zarn::cli {
namespace {

// canonical resolves symbolic links where the path exists.
std::string canonical(const std::string& p) {
    std::error_code ec;
    auto c = std::filesystem::weakly_canonical(p, ec);
    return ec ? fs::clean(p) : fs::clean(c.string());
}

// within tells whether inner is outer or lies below it.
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

}  // namespace

std::vector<std::string> configFiles(const config::ResolvedConfig& cfg) {
    std::vector<std::string> out;
    for (const auto& dir : {std::string("."), cfg.ConfigDir}) {
        for (const char* name : {"zarn.config.json", "zarn/zarn.config.json"}) {
            auto path = fs::abs(fs::join(dir, name));
            if (path.ok() && fs::stat(*path).exists) out.push_back(*path);
        }
    }
    return out;
}

Status checkOutputFolder(const config::ResolvedConfig& cfg, const std::vector<std::string>& contractFiles,
                         std::string_view action) {
    const std::string out = canonical(cfg.Out);
    auto refuse = [&](std::string_view why) { return errorf("refusing to {} {}: {}", action, cfg.Out, why); };
    if (out == "/") return refuse("it is the file-system root");
    if (std::string home = homeDir(); !home.empty()) {
        home = canonical(home);
        if (out == home) return refuse("it is the home folder");
        if (within(home, out)) return refuse("it holds the home folder");
    }
    // The folder of the configuration file in use; without one, the current
    // folder stands in for it and is nothing of the project's.
    if (fs::stat(fs::join(cfg.ConfigDir, "zarn.config.json")).exists && within(canonical(cfg.ConfigDir), out))
        return refuse("it holds the project configuration");
    if (within(canonical(cfg.Input), out)) return refuse("it holds the entry contract");
    // Contract files share a few folders: each folder's links are resolved
    // once, and a file that is not a link itself lies where its folder does.
    std::unordered_map<std::string, std::string> folders;
    for (const auto& f : contractFiles) {
        std::string real;
        struct stat st {};
        const auto slash = f.rfind('/');
        if (slash != std::string::npos && slash > 0 && ::lstat(f.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            auto [at, added] = folders.try_emplace(f.substr(0, slash));
            if (added) at->second = canonical(at->first);
            real = at->second == "/" ? f.substr(slash) : at->second + f.substr(slash);
        } else {
            real = canonical(f);
        }
        if (within(real, out)) return refuse(fmt::format("it holds the contract file {}", f));
    }
    for (const auto& f : configFiles(cfg))
        if (within(canonical(f), out)) return refuse("it holds the project configuration");
    return ok();
}

std::string displayPath(const std::string& path) {
    if (auto wd = fs::cwd(); wd.ok()) return "./" + fs::rel(*wd, path);
    return path;
}

}  // namespace zarn::cli
