// What the language server knows of one file's text: where each name is
// declared and used, its blocks, and how byte offsets map to the editor's
// line and UTF-16 column. Built from the tokens alone, so a file with a
// syntax error still gets what precedes the error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "contract/lexer.h"

namespace zarn::lsp {

// The kinds of names a contract declares. Models and enums share one name
// space (types); an enum value belongs to its enum.
enum class SymbolKind { Model, Enum, EnumValue, Module, Action, Field };

struct Occurrence {
    SymbolKind kind;
    std::string name;
    std::string owner;  // an enum value's enum, a field's model, an action's module
    bool declaration = false;
    bool typeRef = false;  // a use as a type: a model or an enum, whichever is declared
    std::size_t begin = 0, end = 0;  // byte offsets
};

// A block: a declaration from its keyword to its "}".
struct Block {
    SymbolKind kind;
    std::string name;
    std::size_t begin = 0, end = 0, nameBegin = 0, nameEnd = 0;
    std::vector<std::size_t> children;  // indexes into Index::blocks (actions of a module)
    bool topLevel = true;
};

// A token as the editor colours it.
struct Colored {
    std::size_t begin, end;
    int type;  // index into kTokenTypes
};

inline constexpr const char* kTokenTypes[] = {"keyword", "type", "enum", "enumMember", "namespace",
                                              "function", "property", "string", "number", "comment"};

struct Import {
    std::string entry;  // as the loader reads it ("@models/user.zarn", "./x.zarn")
    std::size_t begin = 0, end = 0;
};

class LineMap {
public:
    explicit LineMap(std::string_view text);
    struct Position {
        std::int64_t line = 0;       // 0-based
        std::int64_t character = 0;  // UTF-16 code units
    };
    Position at(std::size_t offset) const;
    std::size_t offset(std::int64_t line, std::int64_t character) const;
    // lineText gives a 0-based line without its line break.
    std::string_view lineText(std::int64_t line) const;
    std::size_t lines() const { return starts_.size(); }

private:
    std::string_view text_;
    std::vector<std::size_t> starts_;
};

struct Index {
    std::vector<Occurrence> occurrences;
    std::vector<Block> blocks;
    std::vector<Colored> colored;
    std::vector<Import> imports;
    std::vector<std::pair<std::size_t, std::size_t>> commentRuns;  // byte ranges of consecutive comment lines
};

Index Build(std::string_view text);

}  // namespace zarn::lsp
