#include "breaking/gitsource.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <unordered_set>

#include "config/config.h"
#include "contract/lexer.h"
#include "contract/parser.h"
#include "support/fsutil.h"
#include "support/goquote.h"

extern char** environ;

namespace zarn::breaking {
namespace {

struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    void closeEnd(int i) {
        if (fd[i] >= 0) ::close(fd[i]);
        fd[i] = -1;
    }
};

std::string trimNewline(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// outside reports a repository-relative path that climbs out of the
// repository; such a file cannot come from git.
bool outside(const std::string& rel) { return rel == ".." || rel.rfind("../", 0) == 0 || rel.rfind('/', 0) == 0; }

// treeSpec names a folder of the commit for git: "<commit>:<dir>".
std::string treeSpec(const std::string& commit, const std::string& dir) {
    return commit + ":" + (dir == "." ? std::string() : dir);
}

class Checkout {
public:
    Checkout(std::string gitDir, std::string commit, std::string root, const loader::AliasMap* aliases)
        : gitDir_(std::move(gitDir)), commit_(std::move(commit)), root_(std::move(root)), aliases_(aliases) {}

    // run copies entryRel and everything it imports; only a missing entry
    // file is an error here, a missing import is left for the loader to
    // report with its import chain.
    Status run(const std::string& entryRel, const std::string& ref) {
        baseRel_ = fs::dir(entryRel);
        std::vector<std::string> queue{entryRel};
        seen_.insert(entryRel);
        while (!queue.empty()) {
            std::string rel = std::move(queue.back());
            queue.pop_back();
            auto blob = RunGit(gitDir_, {"cat-file", "blob", commit_ + ":" + rel});
            if (!blob.ok()) {
                if (rel == entryRel) return errorf("{} does not exist at {}", rel, ref);
                continue;
            }
            if (auto st = fs::writeFile(fs::join(root_, rel), *blob); !st.ok()) return st;
            // Children are pushed in reverse so files are fetched in import
            // order; the loader decides the merge order itself. An import
            // that climbs out of the repository would be read from the live
            // disk, so it is refused.
            auto children = imports(rel, *blob);
            for (auto it = children.rbegin(); it != children.rend(); ++it) {
                if (outside(it->path)) {
                    return errorf("{}:{}:{}: import {} leaves the repository", ref, rel, it->line, quote(it->entry));
                }
                if (!seen_.insert(it->path).second) continue;
                queue.push_back(std::move(it->path));
            }
        }
        return ok();
    }

private:
    // One file an import names: its repository path, the import's line and
    // its entry as the file writes it.
    struct Child {
        std::string path;
        std::int64_t line = 0;
        std::string entry;
    };

    // imports lists the repository paths one file imports. A file that does
    // not parse imports nothing; the loader reports it.
    std::vector<Child> imports(const std::string& rel, const std::string& text) {
        std::vector<Child> out;
        auto tokens = lexer::Lexer(text).Tokenize();
        if (!tokens.ok()) return out;
        // Each import keyword gives one entry, in order: its line.
        std::vector<std::int64_t> lines;
        for (const auto& t : *tokens)
            if (t.Type == lexer::TokenType::TokenImport) lines.push_back(t.Line);
        auto parsed = parser::Parser(std::move(tokens).value()).Parse();
        if (!parsed.ok()) return out;
        std::string fileDir = fs::dir(rel);
        for (std::size_t i = 0; i < parsed->Imports.size(); ++i) {
            const std::string& imp = parsed->Imports[i];
            const std::int64_t line = i < lines.size() ? lines[i] : 0;
            if (imp.empty() || imp[0] != '@') {
                out.push_back({fs::join(fileDir, imp), line, imp});
                continue;
            }
            std::string rest = imp.substr(1), name = rest, remainder;
            if (auto slash = rest.find('/'); slash != std::string::npos) {
                name = rest.substr(0, slash);
                remainder = rest.substr(slash + 1);
            }
            std::string aliasDir = fs::join(baseRel_, name);
            if (aliases_) {
                if (auto it = aliases_->find(name); it != aliases_->end()) aliasDir = fs::join(baseRel_, it->second);
            }
            if (remainder != "*") {
                out.push_back({fs::join(aliasDir, remainder), line, imp});
                continue;
            }
            if (outside(aliasDir)) {
                out.push_back({aliasDir, line, imp});
                continue;
            }
            for (auto& f : listZarnFiles(aliasDir)) out.push_back({std::move(f), line, imp});
        }
        return out;
    }

    // listZarnFiles lists the .zarn files directly in a folder of the
    // commit; a folder that does not exist there lists nothing.
    std::vector<std::string> listZarnFiles(const std::string& dir) {
        std::vector<std::string> out;
        auto listing = RunGit(gitDir_, {"ls-tree", "-z", treeSpec(commit_, dir)});
        if (!listing.ok()) return out;
        std::size_t start = 0;
        while (start < listing->size()) {
            std::size_t end = listing->find('\0', start);
            if (end == std::string::npos) end = listing->size();
            std::string_view entry(listing->data() + start, end - start);
            start = end + 1;
            // "<mode> <type> <object>\t<name>"; links (120000) are not contract files.
            auto tab = entry.find('\t');
            if (tab == std::string_view::npos || entry.rfind("100", 0) != 0) continue;
            if (entry.find(" blob ") == std::string_view::npos) continue;
            std::string name(entry.substr(tab + 1));
            if (fs::ext(name) == ".zarn") out.push_back(fs::join(dir, name));
        }
        return out;
    }

    std::string gitDir_;
    std::string commit_;
    std::string root_;
    std::string baseRel_;
    const loader::AliasMap* aliases_;
    std::unordered_set<std::string> seen_;
};

}  // namespace

Result<std::string> RunGit(const std::string& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"git", "-C", dir};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    Pipe out, err;
    if (::pipe2(out.fd, O_CLOEXEC) != 0 || ::pipe2(err.fd, O_CLOEXEC) != 0)
        return errorf("running git: {}", fs::errnoText(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, "git", &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return errorf("running git: {}", fs::errnoText(rc));
    out.closeEnd(1);
    err.closeEnd(1);

    // Read both streams together so neither pipe can fill up and stall git.
    std::string stdoutText, stderrText;
    pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
    std::string* sinks[2] = {&stdoutText, &stderrText};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string msg = trimNewline(stderrText);
        if (msg.empty()) msg = "git exited with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return Error(msg);
    }
    return stdoutText;
}

Snapshot::~Snapshot() {
    std::error_code ec;
    std::filesystem::remove_all(fs::dir(root_), ec);
}

std::string Snapshot::Display(const std::string& path) const {
    if (path.size() > root_.size() && path.compare(0, root_.size(), root_) == 0 && path[root_.size()] == '/')
        return ref_ + ":" + path.substr(root_.size() + 1);
    return path;
}

std::string Snapshot::Unmask(std::string message) const {
    std::string from = root_ + "/", to = ref_ + ":";
    for (std::size_t pos = 0; (pos = message.find(from, pos)) != std::string::npos; pos += to.size())
        message.replace(pos, from.size(), to);
    return message;
}

Result<std::unique_ptr<Snapshot>> CheckoutContract(const std::string& entry, const std::string& ref,
                                                   const loader::AliasMap* aliases, const std::string& configFile) {
    if (ref.empty()) return Error("a revision is needed after \"git:\", for example git:main");
    // A revision is never an option, whatever it is called.
    if (ref[0] == '-') return errorf("invalid revision {}", ref);
    auto absEntry = fs::abs(entry);
    if (!absEntry.ok()) return absEntry.error();
    std::string entryDir = fs::dir(*absEntry);

    auto prefix = RunGit(entryDir, {"rev-parse", "--show-prefix"});
    if (!prefix.ok()) return prefix.error();
    // Later commands run at the top level: some (ls-tree) read paths
    // relative to the folder they run in.
    auto top = RunGit(entryDir, {"rev-parse", "--show-toplevel"});
    if (!top.ok()) return top.error();
    std::string gitDir = trimNewline(*top);
    auto commit = RunGit(gitDir, {"rev-parse", "--verify", "--quiet", ref + "^{commit}"});
    if (!commit.ok()) return errorf("unknown revision {}", ref);
    std::string entryRel = fs::clean(trimNewline(*prefix) + fs::base(*absEntry));
    std::optional<loader::AliasMap> oldAliases;
    if (aliases) oldAliases = *aliases;

    // The configuration as it was: the entry file may have moved since, and
    // the alias table changed.
    if (!configFile.empty()) {
        auto absConfig = fs::abs(configFile);
        if (!absConfig.ok()) return absConfig.error();
        auto configPrefix = RunGit(fs::dir(*absConfig), {"rev-parse", "--show-prefix"});
        if (!configPrefix.ok()) return configPrefix.error();
        std::string configRel = fs::clean(trimNewline(*configPrefix) + fs::base(*absConfig));
        if (auto text = RunGit(gitDir, {"cat-file", "blob", trimNewline(*commit) + ":" + configRel}); text.ok()) {
            auto raw = config::ParseRawConfig(*text);
            if (!raw.ok()) return wrap(raw.error(), "parsing {}:{}", ref, configRel);
            if (!raw->Input.empty()) {
                entryRel = fs::join(fs::dir(configRel), raw->Input);
                if (outside(entryRel)) return errorf("{}:{} names an input outside the repository", ref, configRel);
                loader::AliasMap table = config::DefaultAliases();
                for (const auto& [k, v] : raw->Aliases) table[k] = v;
                oldAliases = std::move(table);
            }
        }
    }

    std::string tmpl = (std::filesystem::temp_directory_path() / "zarn-breaking-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return errorf("creating a temporary folder: {}", fs::errnoText(errno));
    // The repository sits one level down, so an import that climbs out of it
    // still lands inside the temporary folder.
    std::string root = tmpl + "/repo";
    auto snap = std::make_unique<Snapshot>(root, root + "/" + entryRel, ref, std::move(oldAliases));
    if (auto st = fs::mkdirAll(root); !st.ok()) return st.error();
    Checkout checkout(gitDir, trimNewline(*commit), root, snap->Aliases());
    if (auto st = checkout.run(entryRel, ref); !st.ok()) return st.error();
    return snap;
}

}  // namespace zarn::breaking
