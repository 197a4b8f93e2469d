// PHP spellings of contract names, and contract texts rendered as PHP
// literals and comments. Every naming, reserved-word and escaping rule of the
// PHP backend lives here.
#pragma once

#include <string>
#include <string_view>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "contract/ast.h"
#include "emitter/naming.h"

namespace zarn::php {

// ---- case conversions ------------------------------------------------------

// capitalize upper-cases the first byte and keeps the rest.
std::string capitalize(std::string_view text);
// phpSnakeName: "_" before a capital that follows neither "_" nor a capital,
// capitals lower-cased, "__" folded, outer "_" trimmed (createdAt -> created_at,
// XMLParser -> xmlparser, user2Name -> user2_name).
std::string phpSnakeName(std::string_view text);
// phpCamelName joins the pieces of phpSnakeName, every piece but the first
// capitalised (create_user -> createUser, getURL -> getUrl); a name with no
// pieces is returned unchanged.
std::string phpCamelName(std::string_view text);
// phpPascalName is phpCamelName with the first piece capitalised too; a name
// with no pieces gives "".
std::string phpPascalName(std::string_view text);

// phpServiceName is "I" + capitalize(module) + "Service", the interface of a
// module; phpControllerName is capitalize(module) + "Controller". The plan
// (PhpNames::Module) claims them, unique among the modules.
std::string phpServiceName(std::string_view moduleName);
std::string phpControllerName(std::string_view moduleName);

// ---- literals and free text ---------------------------------------------------

// phpStr renders text as a single-quoted PHP string literal.
std::string phpStr(std::string_view text);
// phpDocText renders text for the inside of a /** ... */ comment.
std::string phpDocText(std::string_view text);
// phpLineComment renders text for the rest of a "// " comment line.
std::string phpLineComment(std::string_view text);
// phpDefault renders a field's contract default as a PHP literal of its wire
// value (a string default without its quotes, numbers and booleans as they
// are, an enum value as a string).
std::string phpDefault(const ast::Field& field);

// ---- names that depend on the whole contract ------------------------------

// The PHP names of one action.
struct PhpActionNames {
    std::string Method;               // the service interface's method
    std::string ControllerMethod;     // the controller's method, which the route names
    std::vector<std::string> Params;  // the PHP variables of the path parameters, in order
    std::string Route;                // the full path as a Laravel route
};

// The PHP names of one module.
struct PhpModuleNames {
    std::string Interface;   // app/Services/<Interface>.php
    std::string Controller;  // app/Http/Controllers/<Controller>.php
    std::vector<PhpActionNames> Actions;  // one per action, in order
};

// PhpNames is the plan of a contract's PHP names, made once per run: every
// enum's and model's class (the contract name, numbered by the shared
// policy, emitter/naming.h, while it is a reserved word or, as PHP class
// names ignore case, another type's name), and per module its interface,
// controller and actions. The renderers only print from it.
class PhpNames {
public:
    explicit PhpNames(const ast::AST& contract);
    // Class names any type name: declared types by the table, anything else
    // unchanged.
    const std::string& Class(const std::string& typeName) const;
    // Module gives the names of a module of the contract the plan was made of.
    const PhpModuleNames& Module(const ast::Module& module) const;
    // Cases gives the case of each value of an enum of that contract
    // (phpEnumCases), in order.
    const std::vector<std::string>& Cases(const ast::Enum& enm) const;

private:
    std::unordered_map<std::string, std::string> classes_;
    std::unordered_map<const ast::Enum*, std::vector<std::string>> cases_;
    std::unordered_map<const ast::Module*, PhpModuleNames> modules_;
};

// phpParamClaims starts the constructor parameters of a model: $this is
// PHP's own.
emitter::NameClaims phpParamClaims();
// phpModelParam claims the constructor parameter of one field:
// `phpSnakeName` of its name, "field" for a name with nothing left, "_" in
// front of a leading digit. A chain of models is named root first through
// one set of claims.
std::string phpModelParam(const ast::Field& field, emitter::NameClaims& claims);

// phpPathParams lists the PHP variables of a full path's parameters, in
// order: the snake-case name, unique within the path and against what the
// generated controller already binds ($request, $input, $query, $result,
// $e, $this).
std::vector<std::string> phpPathParams(std::string_view fullPath);

// phpMethodNames gives the service method of each action of a module, in
// order: `phpCamelName` of the action name, unique as PHP compares method
// names (ignoring case).
std::vector<std::string> phpMethodNames(const ast::Module& module);
// laravelPath writes a full path as a Laravel route: each parameter in
// braces, its name unique within the route and no longer than Laravel takes
// (the controller receives the values by position, whatever the route calls
// them).
std::string laravelPath(std::string_view fullPath);
// phpControllerMethods gives the controller method of each service method:
// the same name, unless Laravel's base controller already has a method of
// that name (middleware, validate, authorize...): that one is claimed as the
// name + "Action".
std::vector<std::string> phpControllerMethods(const std::vector<std::string>& serviceMethods);

// phpEnumCases gives the case name of each enum value, in order:
// `phpPascalName` of the value, "Value" for a value with nothing left or in
// front of a leading digit, unique (and never "Class", which X::class means).
std::vector<std::string> phpEnumCases(const ast::Enum& enm);

// ImportNames hands out the names `use App\Models\X` imports bind in one
// file. A file's own names (its other imports, its class) are reserved first.
class ImportNames {
public:
    explicit ImportNames(std::initializer_list<std::string_view> reserved);
    // Alias gives X itself when free, else X + "Model" (numbered while
    // taken), and takes it. Comparison ignores case, as PHP does.
    std::string Alias(const std::string& name);

private:
    emitter::NameClaims taken_;
};

}  // namespace zarn::php
