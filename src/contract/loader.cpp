#include "contract/loader.h"

#include <algorithm>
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

class Load {
public:
    Load(std::string baseDir, const AliasMap* aliases) : baseDir_(std::move(baseDir)), aliases_(aliases) {}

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
                std::reverse(top.pending.begin(), top.pending.end());
                continue;
            }
            // All imports are in; the file's own declarations follow them.
            done.push_back(std::move(top.parsed));
            stack.pop_back();
        }
        merge(done, out);
        return ok();
    }

    std::vector<std::string> files;
    std::vector<ListedDir> listedDirs;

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
        if (auto err = fs::readRegularFile(path, text_); !err.ok())
            return wrapImport(wrap(err.error(), "reading {}", path), importEntry);
        if (auto err = lexer::Lexer(text_).Tokenize(tokens_); !err.ok())
            return wrapImport(wrap(err.error(), "lexing {}", path), importEntry);
        auto parsed = parser::Parser(&tokens_).Parse();
        if (!parsed.ok()) return wrapImport(wrap(parsed.error(), "parsing {}", path), importEntry);
        Frame f;
        f.importEntry = importEntry;
        f.dir = fs::dir(absPath);
        f.parsed = std::move(parsed).value();
        for (auto& m : f.parsed.Models) m.SourceFile = absPath;
        for (auto& m : f.parsed.Modules) m.SourceFile = absPath;
        for (auto& e : f.parsed.Enums) e.SourceFile = absPath;
        stack.push_back(std::move(f));
        return ok();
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

    // childPaths resolves one import entry to the files it names. A whole-
    // folder import of a folder that cannot be listed is an error: a typo in
    // the alias would otherwise silently drop every declaration.
    Result<std::vector<std::string>> childPaths(const std::string& imp, const std::string& fileDir) {
        std::vector<std::string> out;
        if (imp.empty() || imp[0] != '@') {
            out.push_back(fs::join(fileDir, imp));
            return out;
        }
        std::string_view rest = std::string_view(imp).substr(1);
        std::string_view name = rest;
        std::string_view remainder;
        if (auto slash = rest.find('/'); slash != std::string_view::npos) {
            name = rest.substr(0, slash);
            remainder = rest.substr(slash + 1);
        }
        std::string dir = aliasDir(name);
        if (remainder != "*") {
            out.push_back(fs::join(dir, remainder));
            return out;
        }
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
    std::unordered_set<std::string> visited_;
    std::unordered_set<std::string> listed_;
    std::string text_;
    lexer::Tokens tokens_;
};

}  // namespace

LoadResult Parse(const std::string& entry, const AliasMap* aliases) {
    LoadResult r;
    auto abs = fs::abs(entry);
    if (!abs.ok()) {
        r.error = abs.error();
        return r;
    }
    Load load(fs::dir(*abs), aliases);
    ast::AST merged;
    merged.ASTVersion = "1.0.0";
    if (auto err = load.run(entry, merged); !err.ok()) {
        r.error = err;
        r.files = std::move(load.files);
        return r;
    }
    r.contract = std::move(merged);
    r.files = std::move(load.files);
    r.listedDirs = std::move(load.listedDirs);
    return r;
}

}  // namespace zarn::loader
