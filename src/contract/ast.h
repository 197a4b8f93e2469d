// The contract as plain records. Records refer to one another by name; the
// validator checks those names, emitters only read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarn::ast {

struct Field {
    std::string Name;
    std::string Type;  // element type; "Map" for map fields
    bool Optional = false;
    bool IsArray = false;
    bool IsMap = false;
    std::string MapValueType;
    std::string Default;  // as written; a string literal keeps its quotes
    std::int64_t Line = 0;
};

struct Model {
    std::string Name;
    std::string Description;
    std::string Extends;
    std::vector<Field> Fields;
    std::string SourceFile;
    std::int64_t Line = 0;
};

struct Action {
    std::string Name;
    std::string Description;
    std::string Method;
    std::string Path;
    std::string Input;
    std::string Output;
    bool OutputArray = false;
    std::string Query;
    std::vector<std::string> Middleware;
    std::int64_t Line = 0;
};

struct Module {
    std::string Name;
    std::string Description;
    std::string Prefix;
    std::vector<Action> Actions;
    std::string SourceFile;
    std::int64_t Line = 0;
};

struct Enum {
    std::string Name;
    std::string Description;
    std::vector<std::string> Values;
    std::string SourceFile;
    std::int64_t Line = 0;
};

struct AST {
    std::string ASTVersion = "1.0.0";
    std::vector<std::string> Imports;
    std::vector<Model> Models;
    std::vector<Module> Modules;
    std::vector<Enum> Enums;
};

// The seven scalar type names.
bool isScalarType(const std::string& name);

// toJSON renders the contract the way `zarn ast` prints it (no final newline).
std::string toJSON(const AST& a);

}  // namespace zarn::ast
