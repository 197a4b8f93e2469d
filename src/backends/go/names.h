// Every naming, keyword and escaping rule of the Go backend: Go spellings of
// contract names, the scalar table, file names, and contract texts rendered
// as Go literals and comments.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "contract/ast.h"
#include "emitter/contract_index.h"
#include "support/error.h"

namespace zarn::go {

// The generated module's path; project packages are imported below it.
inline constexpr std::string_view kModulePath = "example.com/zarn-generated";
inline constexpr std::string_view kChiPath = "github.com/go-chi/chi/v5";
inline constexpr std::string_view kChiVersion = "v5.0.12";

std::string goLocalImport(std::string_view package);  // kModulePath + "/internal/" + package

// goPascal and goCamel case a contract name (casing.h: snake-cased first,
// so acronyms are not kept: userID -> UserId / userId).
std::string goPascal(std::string_view name);
std::string goCamel(std::string_view name);
// goTypeName is the Go name of a contract model or enum: the contract's
// spelling with its first letter upper-cased, so it is exported (an X goes
// in front of a name whose first character has no upper case). goPascal's
// names are exported the same way.
std::string goTypeName(std::string_view name);
// goEnumConst is the constant of one enum value.
std::string goEnumConst(std::string_view enumName, std::string_view value);
std::string goFieldName(std::string_view fieldName);
// goJSONTag is a struct field's tag: the contract's field name (an
// identifier, safe in a raw string), with omitempty when it is optional.
std::string goJSONTag(const ast::Field& f);

// goFileBase is the base name of a module's .go files: the module name
// lower-cased, renamed where Go would drop the file (a _test, _<os> or
// _<arch> suffix, a leading "_" or ".") or where it would replace the
// router's own routes.go.
std::string goFileBase(std::string_view moduleName);

// Module-derived names, before GoNames tells apart those that meet.
std::string goServiceType(std::string_view moduleName);  // UsersService
std::string goServiceVar(std::string_view moduleName);   // usersSvc
std::string goSetupFunc(std::string_view moduleName);    // setupUsersRoutes
std::string goHandlerName(std::string_view moduleName, std::string_view actionName);  // usersGetUserHandler

// Middleware: whether a module has an action that names one, and the base
// of the method of middleware.Hooks that supplies one (the name with its
// first letter upper-cased, as goTypeName).
bool goModuleUsesHooks(const ast::Module& module);
std::string goHookMethod(std::string_view middlewareName);

// A path parameter: its name in the contract, its key in the chi pattern
// and the Go variable that holds it.
struct GoParam {
    std::string Name;
    std::string Key;
    std::string Var;
};
// goPathParams lists the parameters of a full path in order. A variable is
// the camel-case name, suffixed with "Param" when that is a Go keyword or a
// name the handler or signature already uses (ctx, r, err, http, the query
// tables queryFieldsOf...), and numbered when two parameters would share
// one. A name the path repeats gets a numbered key (id, id2): chi refuses a
// pattern that repeats a key.
std::vector<GoParam> goPathParams(std::string_view fullPath);
// goChiPattern is the chi pattern of a full path with its parameters'
// keys: every parameter written as {key}, and "/" for an empty path (chi
// takes only patterns that begin with "/").
std::string goChiPattern(std::string_view fullPath, const std::vector<GoParam>& params);
bool goIsKeyword(std::string_view word);

// goComment makes text safe for the rest of a // line.
std::string goComment(std::string_view text);
// goQuote renders text as a Go interpreted string literal (Go's %q).
std::string goQuote(std::string_view text);

// ---- the plan of names ---------------------------------------------------

// The names one action is written with: the interface method, the handler
// function, the path parameters and the chi pattern of its full path.
struct GoActionNames {
    std::string Method;
    std::string Handler;
    std::vector<GoParam> Params;
    std::string Pattern;
};

// The names one module is written with: its service interface, its field
// of Services, its parameter of SetupRoutes, its routes' setup function,
// the base name of its two .go files, and its actions in order.
struct GoModuleNames {
    std::string Service;
    std::string Field;
    std::string Var;
    std::string Setup;
    std::string File;
    std::vector<GoActionNames> Actions;
};

// GoNames is every Go identifier the backend derives from the contract,
// worked out once, each scope by the one clash policy (emitter/naming.h):
// the first claimant in declaration order keeps the plain spelling, later
// ones are numbered, and names the generated code declares itself count as
// taken. The renderers only print from it. It refers to the contract, which
// must outlive it.
class GoNames {
public:
    explicit GoNames(const ast::AST& contract);

    // Type is the Go name of a declared model or enum (goTypeName's for a
    // name the contract does not declare).
    std::string Type(std::string_view name) const;
    // EnumConst is the constant of the enum's value at position `value`.
    const std::string& EnumConst(const ast::Enum& e, std::size_t value) const;
    // Field is the struct field of a model field; a field a child declares
    // again keeps the name it has in the ancestor.
    std::string Field(const ast::Field& f) const;
    // DateType is the models package's calendar-date type; UsesDate tells
    // whether a field or an action has the date type, so that the package
    // declares it.
    const std::string& DateType() const { return dateType_; }
    bool UsesDate() const { return usesDate_; }
    const GoModuleNames& Module(const ast::Module& m) const;
    // Middleware lists every name the actions use, in order of first use;
    // Hook is the method of middleware.Hooks that supplies one.
    const std::vector<std::string>& Middleware() const { return middleware_; }
    std::string Hook(std::string_view middleware) const;
    // QueryModels are the models requests read from the query string (a
    // query, or the input of a GET), in order of first use; QueryTable is
    // the routes package's field table of one.
    const std::vector<std::string_view>& QueryModels() const { return queryModels_; }
    std::string QueryTable(std::string_view model) const;

private:
    void nameTypes(const ast::AST& contract);
    void nameFields(const ast::AST& contract);
    void nameModules(const ast::AST& contract);

    std::unordered_map<std::string_view, std::string> types_;
    std::unordered_map<const ast::Enum*, std::vector<std::string>> consts_;
    std::unordered_map<const ast::Field*, std::string> fields_;
    std::string dateType_;
    bool usesDate_ = false;
    std::unordered_map<const ast::Module*, std::size_t> modulePos_;
    std::vector<GoModuleNames> modules_;
    std::vector<std::string> middleware_;
    std::unordered_map<std::string, std::string> hooks_;
    std::vector<std::string_view> queryModels_;
    std::unordered_map<std::string_view, std::string> queryTables_;
};

// ---- types ---------------------------------------------------------------

// GoTypes spells contract types in Go: scalars through the scalar table,
// models, enums and the calendar-date type by the names of its plan, which
// it builds and holds. It refers to the contract, which must outlive it.
class GoTypes {
public:
    explicit GoTypes(const ast::AST& contract);

    const GoNames& Names() const { return names_; }

    // Elem spells one element type; `qualified` adds the "models." package
    // for code outside the models package.
    std::string Elem(std::string_view name, bool qualified) const;
    // Field is a field's whole type (list, map and pointer wrappers). The
    // field must belong to the contract GoTypes was made from.
    std::string Field(const ast::Field& f, bool qualified = false) const;
    // Result is the result list of a service method.
    std::string Result(const ast::Action& a) const;
    // RefersToModels tells whether Elem(name, true) names the models package.
    bool RefersToModels(std::string_view name) const;

    const std::string& DateType() const { return names_.DateType(); }
    bool UsesDate() const { return names_.UsesDate(); }
    bool IsEnum(std::string_view name) const;
    bool IsModel(std::string_view name) const;

private:
    void findIndirectFields(const ast::AST& contract);

    GoNames names_;
    std::unordered_set<std::string_view> models_, enums_;
    // Required model fields written as pointers: each closes a cycle of
    // structs that hold one another by value, which Go cannot lay out.
    std::unordered_set<const ast::Field*> indirect_;
};

// goDefaultJSON renders a field's default as the JSON text the decoder
// falls back on, or "" when the field has none.
std::string goDefaultJSON(const ast::Field& f);

// A model's fields with inherited ones, deepest ancestor first. A key
// declared again by a descendant is listed once, at the descendant.
std::vector<const ast::Field*> goFields(const emitter::ContractIndex& index, const ast::Model& model);

}  // namespace zarn::go
