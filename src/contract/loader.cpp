#include "contract/loader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "contract/lexer.h"
#include "contract/parser.h"
#include "support/fsutil.h"
#include "support/goquote.h"

namespace zarn::loader {
namespace {

// One file being loaded: its parsed form and how far its imports have got.
// The walk keeps these frames on an explicit stack, so a very long chain of
// imports cannot overflow the call stack.
struct Frame {
    std::string importEntry;  // how the parent named this file ("" for the entry)
    std::string dir;          // folder of the file's absolute path
    ast::AST parsed;
    std::size_t nextImport = 0;
    std::vector<std::string> pending;  // child paths of the current import, reversed
};

// located turns where lexing or parsing stopped into a diagnostic; the
// caller fills in the file.
validator::Diagnostic located(std::string_view text, const lexer::SyntaxError& e) {
    validator::Diagnostic d;
    d.Line = e.Line;
    d.Message = e.Message;
    std::size_t at = std::min(e.Offset, text.size());
    std::size_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
    lineStart = lineStart == std::string_view::npos || at == 0 ? 0 : lineStart + 1;
    std::int64_t column = 1;
    for (std::size_t i = lineStart; i < at; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
    d.Column = column;
    return d;
}

// readParsed reads, lexes and parses one file, with buffers the caller
// keeps from file to file. A syntax error is also given as a diagnostic.
Status readParsed(const std::string& path, std::string& text, lexer::Tokens& tokens, ast::AST& out,
                  std::optional<validator::Diagnostic>& syntax) {
    if (auto err = fs::readRegularFile(path, text); !err.ok()) return wrap(err.error(), "reading {}", path);
    lexer::Lexer lex(text);
    if (auto err = lex.Tokenize(tokens); !err.ok()) {
        syntax = located(text, lex.Failure());
        return wrap(err.error(), "lexing {}", path);
    }
    parser::Parser parser(&tokens);
    auto parsed = parser.Parse();
    if (!parsed.ok()) {
        syntax = located(text, parser.Failure());
        return wrap(parsed.error(), "parsing {}", path);
    }
    out = std::move(parsed).value();
    return ok();
}

// Prefetch parses a list of files on a second thread (the files a file
// imports one by one, or a whole folder), while the walk enters them in its
// own order. Each file is claimed by whichever thread gets to it first; the
// walk waits for one the helper is parsing. Results and failures are handed
// over as they are, so the walk reports exactly what a walk on its own
// would; a listed file the walk never enters only costs the helper's time.
class Prefetch {
public:
    explicit Prefetch(std::vector<std::string> paths) : paths_(std::move(paths)), slots_(paths_.size()) {
        index_.reserve(paths_.size());
        for (std::size_t i = 0; i < paths_.size(); ++i) index_.emplace(paths_[i], i);
    }
    Prefetch(const Prefetch&) = delete;
    Prefetch& operator=(const Prefetch&) = delete;
    ~Prefetch() {
        stop_ = true;
        if (helper_) helper_->join();
    }

    // start runs the helper; false when no thread could be had.
    bool start() {
        try {
            helper_.emplace([this] { help(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    // take gives the file's parse, made by the helper or, if it has not got
    // to the file yet, here; nullopt for a file this prefetch does not hold.
    std::optional<Status> take(const std::string& path, std::string& text, lexer::Tokens& tokens, ast::AST& out,
                               std::optional<validator::Diagnostic>& syntax) {
        auto it = index_.find(path);
        if (it == index_.end()) return std::nullopt;
        Slot& slot = slots_[it->second];
        int expected = kFree;
        if (slot.state.compare_exchange_strong(expected, kClaimed)) {
            return readParsed(path, text, tokens, out, syntax);
        }
        {
            std::unique_lock lock(mu_);
            done_.wait(lock, [&] { return slot.state.load() == kDone; });
        }
        out = std::move(slot.parsed);
        syntax = std::move(slot.syntax);
        return std::move(slot.status);
    }

private:
    static constexpr int kFree = 0, kClaimed = 1, kDone = 2;
    struct Slot {
        std::atomic<int> state{kFree};
        Status status;
        ast::AST parsed;
        std::optional<validator::Diagnostic> syntax;
    };

    // help works from the last file back, so the two threads meet once, in
    // the middle, instead of taking turns.
    void help() {
        std::string text;
        lexer::Tokens tokens;
        for (std::size_t i = slots_.size(); i-- > 0 && !stop_.load(std::memory_order_relaxed);) {
            Slot& slot = slots_[i];
            int expected = kFree;
            if (!slot.state.compare_exchange_strong(expected, kClaimed)) continue;
            slot.status = readParsed(paths_[i], text, tokens, slot.parsed, slot.syntax);
            {
                std::lock_guard lock(mu_);
                slot.state.store(kDone);
            }
            done_.notify_all();
        }
    }

    std::vector<std::string> paths_;
    std::unordered_map<std::string_view, std::size_t> index_;
    std::vector<Slot> slots_;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::condition_variable done_;
    std::optional<std::thread> helper_;
};

// Imports that name fewer files are walked without a helper thread: it
// would cost more to start than it saves.
constexpr std::size_t kPrefetchFiles = 16;

class Load {
public:
    Load(std::string baseDir, const AliasMap* aliases, const Sources* sources)
        : baseDir_(std::move(baseDir)), aliases_(aliases), sources_(sources) {}

    Status run(const std::string& entry, ast::AST& out) {
        std::vector<Frame> stack;
        std::vector<ast::AST> done;  // finished files, in merge order
        if (auto err = enter(entry, "", stack); !err.ok()) return err;
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (!top.pending.empty()) {
                std::string child = std::move(top.pending.back());
                top.pending.pop_back();
                std::string entryText = top.parsed.Imports[top.nextImport - 1];
                if (auto err = enter(child, entryText, stack); !err.ok()) return unwind(err.error(), stack);
                continue;
            }
            if (top.nextImport < top.parsed.Imports.size()) {
                const std::string& imp = top.parsed.Imports[top.nextImport++];
                auto children = childPaths(imp, top.dir);
                if (!children.ok()) return unwind(wrap(children.error(), "import {}", quote(imp)), stack);
                top.pending = std::move(children).value();
                // One helper at a time; the frame that started it ends it
                // when all its files are in.
                if (!prefetch_) startPrefetch(top.pending, stack.size());
                std::reverse(top.pending.begin(), top.pending.end());
                continue;
            }
            // All imports are in; the file's own declarations follow them.
            // A helper this file's imports started has served them.
            if (prefetch_ && prefetchFrame_ == stack.size()) prefetch_.reset();
            done.push_back(std::move(top.parsed));
            stack.pop_back();
        }
        merge(done, out);
        return ok();
    }

    std::vector<std::string> files;
    std::vector<ListedDir> listedDirs;
    std::optional<validator::Diagnostic> syntax;

private:
    // merge moves every file's declarations into out, each list sized once.
    static void merge(std::vector<ast::AST>& files, ast::AST& out) {
        std::size_t models = 0, modules = 0, enums = 0;
        for (const auto& f : files) {
            models += f.Models.size();
            modules += f.Modules.size();
            enums += f.Enums.size();
        }
        out.Models.reserve(models);
        out.Modules.reserve(modules);
        out.Enums.reserve(enums);
        for (auto& f : files) {
            for (auto& m : f.Models) out.Models.push_back(std::move(m));
            for (auto& m : f.Modules) out.Modules.push_back(std::move(m));
            for (auto& e : f.Enums) out.Enums.push_back(std::move(e));
        }
    }

    // enter reads and parses one file and pushes its frame; a file already
    // visited contributes nothing.
    Status enter(const std::string& path, const std::string& importEntry, std::vector<Frame>& stack) {
        // Imported paths are joined (and so cleaned) onto absolute folders:
        // only the entry path may need making absolute.
        Result<std::string> abs = std::string();
        if (importEntry.empty()) abs = fs::abs(path);
        if (!abs.ok()) return wrapImport(abs.error(), importEntry);
        const std::string& absPath = abs->empty() ? path : *abs;
        if (!visited_.insert(absPath).second) return ok();
        files.push_back(absPath);
        // The text and its tokens are dead once parsed: one buffer of each
        // serves every file.
        Frame f;
        std::optional<Status> got;
        if (sources_) got = readThrough(path, absPath, f.parsed);
        if (!got && prefetch_) got = prefetch_->take(path, text_, tokens_, f.parsed, syntax);
        if (!got) got = readParsed(path, text_, tokens_, f.parsed, syntax);
        if (!got->ok()) {
            if (syntax) syntax->File = absPath;
            return wrapImport(got->error(), importEntry);
        }
        f.importEntry = importEntry;
        f.dir = fs::dir(absPath);
        for (auto& m : f.parsed.Models) m.SourceFile = absPath;
        for (auto& m : f.parsed.Modules) m.SourceFile = absPath;
        for (auto& e : f.parsed.Enums) e.SourceFile = absPath;
        stack.push_back(std::move(f));
        // A file that imports many files one by one: parse them ahead.
        const ast::AST& top = stack.back().parsed;
        if (!prefetch_ && top.Imports.size() >= kPrefetchFiles) {
            std::vector<std::string> ahead;
            ahead.reserve(top.Imports.size());
            for (const auto& imp : top.Imports)
                if (auto path = plainChildPath(imp, stack.back().dir)) ahead.push_back(std::move(*path));
            startPrefetch(std::move(ahead), stack.size());
        }
        return ok();
    }

    // readThrough reads a file from the overlay or the disk and parses it
    // unless the cache holds the parse of that very text.
    Status readThrough(const std::string& path, const std::string& absPath, ast::AST& out) {
        const std::string* text = nullptr;
        if (sources_->overlay) {
            auto it = sources_->overlay->find(absPath);
            if (it != sources_->overlay->end()) text = &it->second;
        }
        if (!text) {
            if (auto err = fs::readRegularFile(path, text_); !err.ok()) return wrap(err.error(), "reading {}", path);
            text = &text_;
        }
        if (sources_->cache) {
            auto it = sources_->cache->find(absPath);
            if (it != sources_->cache->end() && it->second.text == *text) {
                out = it->second.contract;
                return ok();
            }
        }
        lexer::Lexer lex(*text);
        if (auto err = lex.Tokenize(tokens_); !err.ok()) {
            syntax = located(*text, lex.Failure());
            return wrap(err.error(), "lexing {}", path);
        }
        parser::Parser parser(&tokens_);
        auto parsed = parser.Parse();
        if (!parsed.ok()) {
            syntax = located(*text, parser.Failure());
            return wrap(parsed.error(), "parsing {}", path);
        }
        out = std::move(parsed).value();
        if (sources_->cache) (*sources_->cache)[absPath] = {*text, out};
        return ok();
    }

    void startPrefetch(std::vector<std::string> paths, std::size_t frame) {
        if (sources_ || paths.size() < kPrefetchFiles) return;
        auto p = std::make_unique<Prefetch>(std::move(paths));
        if (p->start()) {
            prefetch_ = std::move(p);
            prefetchFrame_ = frame;
        }
    }

    static Error wrapImport(const Error& err, const std::string& importEntry) {
        if (importEntry.empty()) return err;
        return wrap(err, "import {}", quote(importEntry));
    }

    // unwind adds the import context of every open ancestor, innermost first.
    static Error unwind(Error err, const std::vector<Frame>& stack) {
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            if (!it->importEntry.empty()) err = wrap(err, "import {}", quote(it->importEntry));
        }
        return err;
    }

    std::string aliasDir(std::string_view name) const {
        if (aliases_) {
            auto it = aliases_->find(std::string(name));
            if (it != aliases_->end()) return fs::join(baseDir_, it->second);
        }
        return fs::join(baseDir_, name);
    }

    // AliasImport is an import entry "@name/remainder" taken apart.
    struct AliasImport {
        std::string_view name;
        std::string_view remainder;
    };
    static AliasImport splitAlias(std::string_view imp) {
        std::string_view rest = imp.substr(1);
        if (auto slash = rest.find('/'); slash != std::string_view::npos)
            return {rest.substr(0, slash), rest.substr(slash + 1)};
        return {rest, {}};
    }

    // plainChildPath gives the file an import entry names, unless the entry
    // names a whole folder.
    std::optional<std::string> plainChildPath(const std::string& imp, const std::string& fileDir) const {
        if (imp.empty() || imp[0] != '@') return fs::join(fileDir, imp);
        const AliasImport a = splitAlias(imp);
        if (a.remainder == "*") return std::nullopt;
        return fs::join(aliasDir(a.name), a.remainder);
    }

    // childPaths resolves one import entry to the files it names. A whole-
    // folder import of a folder that cannot be listed is an error: a typo in
    // the alias would otherwise silently drop every declaration.
    Result<std::vector<std::string>> childPaths(const std::string& imp, const std::string& fileDir) {
        std::vector<std::string> out;
        if (auto path = plainChildPath(imp, fileDir)) {
            out.push_back(std::move(*path));
            return out;
        }
        std::string dir = aliasDir(splitAlias(imp).name);
        noteListed(dir);
        auto entries = fs::listDir(dir);
        if (!entries.ok()) return wrap(entries.error(), "listing {}", dir);
        for (const auto& e : *entries) {
            if (!e.isDir && fs::ext(e.name) == ".zarn") out.push_back(fs::join(dir, e.name));
        }
        return out;
    }

    // noteListed records a folder about to be listed, before the listing, so
    // a file added meanwhile shows as a later modification time.
    void noteListed(const std::string& dir) {
        if (!listed_.insert(dir).second) return;
        auto st = fs::stat(dir);
        listedDirs.push_back({dir, st.isDir ? st.mtimeNanos : 0});
    }

    std::string baseDir_;
    const AliasMap* aliases_;
    const Sources* sources_;
    std::unordered_set<std::string> visited_;
    std::unordered_set<std::string> listed_;
    std::string text_;
    lexer::Tokens tokens_;
    std::unique_ptr<Prefetch> prefetch_;  // parsing ahead the files one file imports
    std::size_t prefetchFrame_ = 0;       // the stack depth of the frame it serves
};

}  // namespace

LoadResult Parse(const std::string& entry, const AliasMap* aliases, const Sources* sources) {
    LoadResult r;
    auto abs = fs::abs(entry);
    if (!abs.ok()) {
        r.error = abs.error();
        return r;
    }
    Load load(fs::dir(*abs), aliases, sources);
    ast::AST merged;
    merged.ASTVersion = "1.0.0";
    if (auto err = load.run(entry, merged); !err.ok()) {
        r.error = err;
        r.files = std::move(load.files);
        r.syntax = std::move(load.syntax);
        return r;
    }
    r.contract = std::move(merged);
    r.files = std::move(load.files);
    r.listedDirs = std::move(load.listedDirs);
    return r;
}

}  // namespace zarn::loader
