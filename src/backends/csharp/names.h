// Every naming, keyword and escaping rule of the C# backend. The file
// generators spell nothing themselves: they ask these helpers.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "contract/ast.h"

namespace zarn::csharp {

// ---- case conversions ------------------------------------------------------

// toSnakeCaseCS: "_" before an upper-case ASCII letter that follows neither
// "_" nor another upper-case letter, ASCII letters lowered, runs of "_"
// folded and stripped from both ends (userId -> user_id, XMLParser ->
// xmlparser).
std::string toSnakeCaseCS(std::string_view name);
// csPascalName joins the pieces of toSnakeCaseCS with the first byte of each
// upper-cased (user_id, userId -> UserId). Empty for "" or "_".
std::string csPascalName(std::string_view name);
// csTypeName is the C# spelling of a model or enum name: each piece between
// "_" begins with an upper-case letter and the "_" go, the rest is kept as
// written (account_settings -> AccountSettings, XMLParser stays). Empty for
// "" or "_".
std::string csTypeName(std::string_view name);
// csCapitalName upper-cases the first byte of a module name (users -> Users).
std::string csCapitalName(std::string_view name);
// csInterfaceName and csControllerName are a module's service interface
// (IUsersService) and controller (UsersController).
std::string csInterfaceName(std::string_view module);
std::string csControllerName(std::string_view module);
// csJsonCamel is the name System.Text.Json's camel-case policy gives a C#
// property name on the wire (UserId -> userId, URL -> url).
std::string csJsonCamel(std::string_view name);
// csNeedsWireName tells that a property's wire name under the camel-case
// policy would not be the contract's field name, so it needs its own
// JsonPropertyName.
bool csNeedsWireName(std::string_view property, std::string_view contractName);

// csIsKeyword reports a reserved or contextual keyword of C#.
bool csIsKeyword(std::string_view word);

// ---- literals and free text --------------------------------------------------

// csString renders text as a regular C# string literal, quotes included:
// backslash, quote and every character C# reads as a line break or control
// character are escaped.
std::string csString(std::string_view text);
// csRawString renders text as a multi-line C# raw string literal: the
// opening quotes, a line break, the text as is, a line break and the
// closing quotes at the start of their line, so no indentation is taken
// off. The delimiter is one quote longer than the longest run of quotes in
// the text (three at least), so the text cannot end it. Empty text gives "".
std::string csRawString(std::string_view text);
// csDocSummary renders a description as a /// <summary> comment at the given
// indentation; every line of the text gets its own "///" so a line break in
// a description never ends the comment.
std::string csDocSummary(std::string_view indent, std::string_view text);
// csCommentText flattens text for the rest of a "//" comment line.
std::string csCommentText(std::string_view text);

// ---- routes --------------------------------------------------------------------

// One route parameter: its name in the route template and the C# parameter
// that receives it.
struct CsRouteParam {
    std::string Route;   // the name between braces
    std::string Param;   // the C# parameter name
    bool NeedsName = false;  // model binding must be told the route name
};

// csRouteParams lists the parameters of a full path (prefix + action path)
// in order of appearance, with C# names made unique. Route names are unique
// too, ignoring case (routing refuses a template that repeats one): a name
// routing reserves, or one already taken, gets a number (id, id2).
std::vector<CsRouteParam> csRouteParams(std::string_view fullPath);
// csRouteTemplate renders a path as an ASP.NET Core route template relative
// to its controller: no leading "/" (one would make it absolute), ":name"
// as "{name}" with the route name csRouteParams gives it after the
// parameters of the controller's prefix, and literal braces and brackets
// doubled.
std::string csRouteTemplate(std::string_view path, std::string_view prefix = "");

// ---- the names of one contract ---------------------------------------------

// One positional parameter of a record: inherited ones come first, in the
// order of the parent chain from its root.
struct CsRecordParam {
    const ast::Field* Field = nullptr;
    std::string Name;
    bool Inherited = false;
};

// The names of one action: the method its interface and controller
// declare, and the route parameters of its full path.
struct CsActionNames {
    std::string Method;
    std::vector<CsRouteParam> Params;
};

// The names of one module: its service interface, its controller, the class
// the README implements the interface with, the two files, and its actions
// in order.
struct CsModuleNames {
    std::string Interface;       // IUsersService
    std::string Controller;      // UsersController
    std::string Service;         // UsersService
    std::string InterfaceFile;   // Services/IUsersService.cs
    std::string ControllerFile;  // Controllers/UsersController.cs
    std::vector<CsActionNames> Actions;
};

// CsNames is the plan of one contract's C# names: types, enum members,
// record parameters, and per module and action every name the interface,
// controller and README print, decided once so that every file spells them
// the same way. Type names follow csTypeName; clashes are settled by
// emitter::NameClaims in declaration order (Account, Account2), words C# or
// the generated code already give a meaning to (Task, List,
// JsonConverter...) counting as taken. A helper derived from a module or an
// enum (IUsersService, UsersController, RoleJsonConverter) claims its name
// after every model and enum, so a model keeps its name and the helper takes
// the number. The wire keeps the contract's names.
class CsNames {
public:
    explicit CsNames(const ast::AST& contract);

    // Type is the C# name of a contract model or enum (any other name is
    // returned unchanged).
    const std::string& Type(const std::string& contractName) const;
    // File is the file of a model's or enum's type (Models/Account.cs).
    std::string File(const std::string& contractName) const { return "Models/" + Type(contractName) + ".cs"; }
    // Reader, TextReader and QueryReader are the ZarnReaders methods of a
    // type: the reader of one JSON value of a model or enum (ReadAccount),
    // of an enum's text (TextRole) and of a model from a query string
    // (QueryFilter).
    std::string Reader(const std::string& contractName) const { return "Read" + Type(contractName); }
    std::string TextReader(const std::string& enumName) const { return "Text" + Type(enumName); }
    std::string QueryReader(const std::string& modelName) const { return "Query" + Type(modelName); }
    // Converter is the JSON converter class of an enum.
    const std::string& Converter(const std::string& enumName) const;
    // Members are the C# member names of an enum's values, in order.
    const std::vector<std::string>& Members(const std::string& enumName) const;
    // Params are a model's record parameters, inherited ones first.
    const std::vector<CsRecordParam>& Params(const std::string& modelName) const;
    // Base is the model whose record a model's record extends: its parent,
    // or none when it has no parent or redeclares one of the parent's
    // fields (a narrower type or another optionality C# cannot put on the
    // parent's property), in which case the record declares every field
    // itself.
    const ast::Model* Base(const std::string& modelName) const;
    // Module holds the names of a module and its actions.
    const CsModuleNames& Module(const std::string& moduleName) const;

    // Middleware are the middleware names of the whole contract, in order of
    // first use, each with the C# interface of its hook (Auth ->
    // IAuthMiddleware; two names that give one interface get a number).
    struct Hook {
        std::string Name;
        std::string Interface;
        std::string File;  // Middleware/IAuthMiddleware.cs
    };
    const std::vector<Hook>& Middleware() const { return hooks_; }
    // HookInterface is the interface of a middleware name (the name itself
    // when the contract does not use it).
    const std::string& HookInterface(const std::string& name) const;

    // HasTypes tells that the contract declares a model or an enum, so that
    // the Models namespace exists.
    bool HasTypes() const { return !types_.empty(); }

    const ast::Model* Model(const std::string& name) const;
    const ast::Enum* Enum(const std::string& name) const;

private:
    const std::vector<CsRecordParam>& params(const ast::Model& m, int depth);

    std::map<std::string, std::string> types_;
    std::map<std::string, std::string> converters_;
    std::map<std::string, std::vector<std::string>> members_;
    std::map<std::string, std::vector<CsRecordParam>> params_;
    std::map<std::string, const ast::Model*> bases_;
    std::map<std::string, CsModuleNames> modules_;
    std::map<std::string, const ast::Model*> models_;
    std::map<std::string, const ast::Enum*> enums_;
    std::vector<Hook> hooks_;
};

// ---- types ------------------------------------------------------------------------

// csScalarType spells a type name: a scalar through the backend's table, a
// model or enum by its C# name.
std::string csScalarType(const CsNames& names, const std::string& type);
// csFieldType is a field's C# type: Dictionary for maps, List for arrays
// (of maps too), "?" when optional.
std::string csFieldType(const CsNames& names, const ast::Field& f);
// csOutputType is an action's result type inside Task<...>.
std::string csOutputType(const CsNames& names, const ast::Action& a);
// csDefault renders a field's default as a constant C# expression, or ""
// when the type has no constant form (dates, lists, models).
std::string csDefault(const CsNames& names, const ast::Field& f);

}  // namespace zarn::csharp
