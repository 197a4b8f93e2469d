// fmt: lays contract files out one way (see format/format.h).
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cli/commands.h"
#include "contract/loader.h"
#include "format/format.h"
#include "support/fsutil.h"
#include "support/term.h"

namespace zarn::cli {
namespace {

// projectFiles lists the configured project's contract files: the entry
// and every file it imports, found as generate finds them.
Result<std::vector<std::string>> projectFiles() {
    auto found = config::FindConfig();
    if (!found.ok()) return found.error();
    if (found->raw.Input.empty()) return Error("no files given and no zarn.config.json with an \"input\" found");
    loader::AliasMap aliases = config::DefaultAliases();
    for (const auto& [k, v] : found->raw.Aliases) aliases[k] = v;
    auto loaded = loader::Parse(fs::join(found->dir, found->raw.Input), &aliases);
    // A file that does not parse is still listed, and reported below as
    // fmt reports it; a file that cannot be found is an error here.
    if (!loaded.error.ok() && !loaded.syntax) return loaded.error.error();
    auto wd = fs::cwd();
    std::vector<std::string> out;
    for (const auto& f : loaded.files) out.push_back(wd.ok() ? fs::rel(*wd, f) : f);
    return out;
}

// writeInPlace replaces a contract file with its new text through a
// temporary file and a rename, as generate writes. A symbolic link is
// followed, so the link stays and its target is rewritten, and the file
// keeps its permission bits.
Status writeInPlace(const std::string& path, const std::string& text) {
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat before {};
    bool known = ::stat(target.c_str(), &before) == 0;
    if (auto st = fs::replaceFile(target, text); !st.ok()) return st;
    if (known && (before.st_mode & 07777) != 0644) ::chmod(target.c_str(), before.st_mode & 07777);
    return ok();
}

}  // namespace

Command addFmt(CLI::App& root) {
    auto* cmd = root.add_subcommand("fmt", "Lay out .zarn contract files one way, keeping their comments");
    cmd->footer(
        "Without files, formats the project's contract files (the configured input and its imports).\n"
        "Without --check or -w, prints the formatted text of the one file.\n\n"
        "Examples:\n  zarn fmt zarn/app.zarn\n  zarn fmt --check\n  zarn fmt -w");
    auto files = addPositionals(*cmd);
    auto check = std::make_shared<bool>(false);
    auto write = std::make_shared<bool>(false);
    cmd->add_flag("--check", *check, "list the files that would change and exit 1 if any would");
    cmd->add_flag("-w,--write", *write, "rewrite the files that change");
    return {cmd, [files, check, write]() -> Status {
                if (*check && *write) return Error("--check and -w cannot be given together");
                std::vector<std::string> paths = *files;
                if (paths.empty()) {
                    auto listed = projectFiles();
                    if (!listed.ok()) return listed.error();
                    paths = std::move(listed).value();
                }
                if (!*check && !*write && paths.size() != 1)
                    return errorf("prints one file; {} files given (use -w to rewrite them, --check to list them)",
                                  paths.size());
                bool failed = false, changed = false;
                std::string listing;
                for (const auto& path : paths) {
                    auto text = fs::readRegularFile(path);
                    if (!text.ok()) return wrap(text.error(), "reading {}", path);
                    auto f = format::Format(*text);
                    if (!f.ok) {
                        validator::Diagnostic d{path, f.error.Line, f.error.Message, ""};
                        std::string line = term::red(term::Stream::Err, "error: ") + d.Text() + "\n";
                        std::fputs(line.c_str(), stderr);
                        failed = true;
                        continue;
                    }
                    if (!*check && !*write) {
                        std::fwrite(f.text.data(), 1, f.text.size(), stdout);
                        continue;
                    }
                    if (f.text == *text) continue;
                    changed = true;
                    if (*check) {
                        listing += path + "\n";
                        continue;
                    }
                    if (auto st = writeInPlace(path, f.text); !st.ok()) return st;
                }
                std::fwrite(listing.data(), 1, listing.size(), stdout);
                std::fflush(stdout);
                if (failed || (*check && changed)) std::exit(1);
                return ok();
            }};
}

}  // namespace zarn::cli
