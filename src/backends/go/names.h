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

// goPascal and goCamel case a contract name through the Go adapter
// (snake-cased first, so acronyms are not kept: userID -> UserId / userId).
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

// Module-derived names.
std::string goServiceType(std::string_view moduleName);  // UsersService
std::string goServiceVar(std::string_view moduleName);   // usersSvc
std::string goSetupFunc(std::string_view moduleName);    // setupUsersRoutes
std::string goHandlerName(std::string_view moduleName, std::string_view actionName);  // usersGetUserHandler
std::string goQueryTableVar(std::string_view modelName);  // queryFieldsOfUserQuery

// Middleware: every name the contract's actions use, in order of first use;
// whether a module has an action that names one; and the method of
// middleware.Hooks that supplies it (the name with its first letter
// upper-cased, as goTypeName).
std::vector<std::string> goMiddlewareNames(const ast::AST& contract);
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
// name the handler or signature already uses (ctx, r, err, http, ...), and
// numbered when two parameters would share one. A name the path repeats
// gets a numbered key (id, id_2): chi refuses a pattern that repeats a key.
std::vector<GoParam> goPathParams(std::string_view fullPath);
// goChiPattern is the chi pattern of a full path: every parameter written
// as {key}, and "/" for an empty path (chi takes only patterns that begin
// with "/").
std::string goChiPattern(std::string_view fullPath);
bool goIsKeyword(std::string_view word);

// goComment makes text safe for the rest of a // line.
std::string goComment(std::string_view text);
// goQuote renders text as a Go interpreted string literal (Go's %q).
std::string goQuote(std::string_view text);

// NameClaims finds two contract things written as one Go identifier.
class NameClaims {
public:
    // Claim records that `what` is written as `name`; a second claim of the
    // same name fails, naming both.
    Status Claim(const std::string& name, std::string what);

private:
    std::unordered_map<std::string, std::string> claims_;  // name -> what
};

// ---- types ---------------------------------------------------------------

// GoTypes spells contract types in Go: scalars through the scalar table,
// models and enums by goTypeName. The calendar-date type is declared by the
// models package; its name avoids the contract's own type names. It refers
// to the contract, which must outlive it.
class GoTypes {
public:
    explicit GoTypes(const ast::AST& contract);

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

    const std::string& DateType() const { return dateType_; }
    bool UsesDate() const { return usesDate_; }
    bool IsEnum(std::string_view name) const;
    bool IsModel(std::string_view name) const;

private:
    void findIndirectFields(const ast::AST& contract);

    std::unordered_set<std::string_view> models_, enums_;
    // Required model fields written as pointers: each closes a cycle of
    // structs that hold one another by value, which Go cannot lay out.
    std::unordered_set<const ast::Field*> indirect_;
    std::string dateType_;
    bool usesDate_ = false;
};

// goDefaultJSON renders a field's default as the JSON text the decoder
// falls back on, or "" when the field has none.
std::string goDefaultJSON(const ast::Field& f);

// A model's fields with inherited ones, deepest ancestor first. A key
// declared again by a descendant is listed once, at the descendant.
std::vector<const ast::Field*> goFields(const emitter::ContractIndex& index, const ast::Model& model);

}  // namespace zarn::go
