// The loader reads a contract project from its entry file: it follows
// imports (relative, alias and whole-folder), reads each file once and merges
// every declaration into one AST. It does not validate.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "contract/ast.h"
#include "contract/validator.h"
#include "support/error.h"

namespace zarn::loader {

using AliasMap = std::map<std::string, std::string>;

// A folder a whole-folder import listed, with its modification time taken
// before the listing: adding or removing a file there changes that time.
struct ListedDir {
    std::string path;
    std::int64_t mtimeNanos = 0;  // 0 when the folder could not be examined
};

struct LoadResult {
    ast::AST contract;               // empty on error
    std::vector<std::string> files;  // absolute paths in the order first entered
    std::vector<ListedDir> listedDirs;  // in the order first listed, each once
    Status error;
    // When error is a file that does not lex or parse: where, as a
    // diagnostic (file, line, column, the message without its context).
    std::optional<validator::Diagnostic> syntax;
};

// Sources lets a caller that loads the same project again and again (the
// language server) stand in for the disk and keep what it parsed:
// overlay holds texts by absolute path that are read in place of the file
// (an editor's unsaved buffers), and cache keeps each file's parse, used
// again while its text is the same, so only an edited file is parsed anew.
struct Sources {
    const std::map<std::string, std::string>* overlay = nullptr;
    struct Parsed {
        std::string text;
        ast::AST contract;
    };
    std::map<std::string, Parsed>* cache = nullptr;
};

// Parse loads the project. aliases may be null: then every alias name means
// the folder of that name beside the entry file.
LoadResult Parse(const std::string& entry, const AliasMap* aliases, const Sources* sources = nullptr);

}  // namespace zarn::loader
