// Naming, keyword and escaping rules of the Java backend, shared by its
// files only. Every identifier and every piece of contract text that reaches
// a generated Java or XML file goes through one of these helpers.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "contract/ast.h"

namespace zarn::java {

// The package root of every generated file; also the Maven group id.
inline constexpr std::string_view kPackageRoot = "com.example";
inline const std::string kModelsPackage = std::string(kPackageRoot) + ".generated.models";
inline const std::string kServicesPackage = std::string(kPackageRoot) + ".generated.services";
inline const std::string kControllersPackage = std::string(kPackageRoot) + ".generated.controllers";
inline const std::string kMiddlewarePackage = std::string(kPackageRoot) + ".generated.middleware";
inline const std::string kRuntimePackage = std::string(kPackageRoot) + ".generated.runtime";

using NameSet = std::unordered_set<std::string>;

// ---- case conversion --------------------------------------------------------

// toSnakeCaseJava: "_" before an ASCII capital that follows neither "_" nor
// another capital, everything lower-cased, runs of "_" collapsed and trimmed.
// userID -> user_id, XMLParser -> xmlparser, line2Text -> line2_text.
std::string toSnakeCaseJava(std::string_view name);
// javaCamelField: the snake-case parts, the first unchanged, the others with
// their first byte upper-cased; a name without parts stays as it is.
std::string javaCamelField(std::string_view name);
// capitalize upper-cases the first byte (ASCII).
std::string capitalize(std::string_view name);

// ---- identifiers --------------------------------------------------------------
// The derivations below are the plan's (plan.cpp): renderers read the names
// from JavaNames and never derive them again. Clashes are numbered by
// emitter::NameClaims.

// javaIsKeyword: reserved words and literals of Java, and "_".
bool javaIsKeyword(std::string_view word);
// javaMemberName is the Java name of a field or a service method: the camel
// form, with "_" appended when that is a keyword or a name a record
// component or an interface method cannot take (hashCode, toString, ...).
std::string javaMemberName(std::string_view name);
// javaFieldNames gives the Java names of a model's fields, in order, made
// unique by a numeric suffix within the model and against the fields it
// inherits (inherited: contract name -> Java name of every ancestor field).
// A field that redeclares an inherited one keeps its Java name, so it hides
// the parent's field rather than adding a second property.
using InheritedNames = std::unordered_map<std::string, std::string>;
std::vector<std::string> javaFieldNames(const ast::Model& model, const InheritedNames& inherited = {});
// The same, given the set of the inherited Java names (the values of
// `inherited`) as well.
std::vector<std::string> javaFieldNames(const ast::Model& model, const InheritedNames& inherited,
                                        const NameSet& inheritedJava);
// javaMethodNames gives the service method of every action of a module, in
// order, unique within the module; names of the controllers' own helpers are
// kept free.
std::vector<std::string> javaMethodNames(const ast::Module& module);

struct PathParam {
    std::string Name;  // as written in the path
    std::string Java;  // the Java parameter
};
// javaPathParams lists the parameters of prefix + path, in order. The Java
// names are unique and never one of the names a handler uses for itself
// (body, query, result, ...); a parameter named twice is bound once.
std::vector<PathParam> javaPathParams(std::string_view fullPath);

// javaEnumConstants gives each enum value its constant: upper-cased, "-" as
// "_", made unique.
std::vector<std::string> javaEnumConstants(const ast::Enum& e);

// ---- types ------------------------------------------------------------------------

// zarnScalarToJava maps a scalar to its Java type; other names stay.
std::string zarnScalarToJava(std::string_view type);

// TypeNames spells contract types inside one generated file. A model whose
// simple name the file already uses for something else (an import, a
// java.lang type, the file's own class) is written fully qualified and not
// imported; java.lang and java.util types are qualified in the models
// package whenever the contract declares a type of the same name.
class TypeNames {
public:
    // javaTypes: the Java name of every model and enum. taken: the simple
    // names the file uses for itself. modelsPackage: the file lives beside
    // the models. rename: contract name -> Java name where the two differ
    // (JavaNames::Types), or null when none does.
    TypeNames(const NameSet& javaTypes, NameSet taken, bool modelsPackage,
              const std::unordered_map<std::string, std::string>* rename = nullptr)
        : types_(javaTypes), taken_(std::move(taken)), modelsPackage_(modelsPackage), rename_(rename) {}

    // Simple is the Java name of a model or enum, never qualified.
    std::string Simple(std::string_view type) const;

    // Ref spells a contract type name (scalar, model or enum).
    std::string Ref(std::string_view type) const;
    // Qualified tells that a model or enum is written with its package.
    bool Qualified(std::string_view type) const;
    // Lang spells a java.lang type; Util a java.util one (List, Map).
    std::string Lang(std::string_view simple) const;
    std::string Util(std::string_view simple) const;
    // UtilImported tells whether java.util.<simple> may be imported.
    bool UtilImported(std::string_view simple) const { return types_.count(std::string(simple)) == 0; }
    // Field is a field's Java type: List<T>, Map<String, V>, a list of maps
    // as List<Map<String, V>>. elementNote is put in front of the element
    // (or map value) type, for constraints that apply to each element.
    std::string Field(const ast::Field& f, std::string_view elementNote = {}) const;
    // Result is an action's result type: "void", T or List<T>.
    std::string Result(const ast::Action& a) const;

private:
    const NameSet& types_;
    NameSet taken_;
    bool modelsPackage_;
    const std::unordered_map<std::string, std::string>* rename_;
};

// ---- text --------------------------------------------------------------------------

// javaString renders text as a Java string literal, quotes included. With
// bytesAsLatin1, every byte from 0x80 up is an octal escape too, so the
// literal's characters are the bytes themselves (U+0000..U+00FF) and the
// source stays ASCII.
std::string javaString(std::string_view text, bool bytesAsLatin1 = false);
// javaDoc renders text for the inside of a /** ... */ comment: no "*/", no
// "\u" that javac would read as a Unicode escape, HTML special characters as
// entities, line breaks as spaces.
std::string javaDoc(std::string_view text);
// xmlText escapes text for XML character data.
std::string xmlText(std::string_view text);

// javaDefault renders a field's default as a Java expression of the field's
// type, or "" when the default has no Java form (a number too large, ...).
// fieldEnum is the enum the field's type names, or null; constants are its
// constants, by position.
std::string javaDefault(const ast::Field& f, const TypeNames& names, const ast::Enum* fieldEnum,
                        const std::vector<std::string>& constants = {});

// springMappingAnnotation: @GetMapping("...") and friends; other methods as
// @RequestMapping(method = RequestMethod.X, value = "...").
std::string springMappingAnnotation(std::string_view method, std::string_view mappingPath);
// springPath writes every ":name" of a path as "{name}".
std::string springPath(std::string_view path);

}  // namespace zarn::java
