// PHP spellings of contract names, and contract texts rendered as PHP
// literals and comments. Every naming, reserved-word and escaping rule of the
// PHP backend lives here.
#pragma once

#include <string>
#include <string_view>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "contract/ast.h"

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
// module; phpControllerName is capitalize(module) + "Controller".
std::string phpServiceName(std::string_view moduleName);
std::string phpControllerName(std::string_view moduleName);

// ---- reserved words ----------------------------------------------------------

// phpIsReservedClassName tells whether PHP refuses a name for a class, enum
// or interface (keywords and the reserved type names, any case).
bool phpIsReservedClassName(std::string_view name);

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

// PhpNames gives every enum and model of a contract its PHP class name: the
// contract name, with "_" appended while it is a reserved word or (PHP class
// names ignore case) would be a second class of the same name.
class PhpNames {
public:
    explicit PhpNames(const ast::AST& contract);
    // Class names any type name: declared types by the table, anything else
    // unchanged.
    const std::string& Class(const std::string& typeName) const;

private:
    std::unordered_map<std::string, std::string> classes_;
};

// phpModelParams lists a model's constructor parameters for its own fields:
// `phpSnakeName` of the field name, "field" for a name with nothing left,
// "this_" for "this" (PHP reserves $this), made unique against `taken`
// (parameters inherited from the parents) and each other by "_2", "_3"...
std::vector<std::string> phpModelParams(const ast::Model& model, const std::vector<std::string>& taken);
// The same against a set of the names taken so far, which gains the new ones:
// a chain of models is named root first through one set.
std::vector<std::string> phpModelParams(const ast::Model& model, std::unordered_set<std::string>& seen);

// phpPathParams lists the PHP variables of a full path's parameters, in
// order: the snake-case name, with "_" appended when the generated
// controller already binds that variable ($request, $input, $query,
// $result, $e, $this), made unique within the path.
std::vector<std::string> phpPathParams(std::string_view fullPath);

// phpMethodNames gives the service method of each action of a module, in
// order: `phpCamelName` of the action name, made unique (PHP method names
// ignore case) by "2", "3"...
std::vector<std::string> phpMethodNames(const ast::Module& module);
// phpControllerMethods gives the controller method of each service method:
// the same name, unless Laravel's base controller already has a method of
// that name (middleware, validate, authorize...): that one gets "Action"
// appended, made unique by "2", "3"...
std::vector<std::string> phpControllerMethods(const std::vector<std::string>& serviceMethods);

// phpEnumCases gives the case name of each enum value, in order:
// `phpPascalName` of the value, "Value" for a value with nothing left, "_"
// appended to "Class" (reserved), made unique by "2", "3"...
std::vector<std::string> phpEnumCases(const ast::Enum& enm);

// ImportNames hands out the names `use App\Models\X` imports bind in one
// file. A file's own names (its other imports, its class) are reserved first.
class ImportNames {
public:
    explicit ImportNames(std::initializer_list<std::string_view> reserved);
    // Alias gives X itself when free, else X + "Model" (with "_" appended
    // until free), and takes it. Comparison ignores case, as PHP does.
    std::string Alias(const std::string& name);

private:
    std::unordered_set<std::string> taken_;  // lower case
};

}  // namespace zarn::php
