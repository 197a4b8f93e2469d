// Every naming, keyword and escaping rule of the Rust backend. The other
// files of the backend ask these helpers and never case or quote on their own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "contract/ast.h"
#include "emitter/naming.h"

namespace zarn::rust {

// ---- case and keywords ---------------------------------------------------

// rustSnake and rustPascal are the value and type casings (userId ->
// user_id, UserId; HTTPServer -> httpserver, Httpserver: a run of capitals
// stays together; user2Name -> user2_name, a digit before a capital gets
// "_").
std::string rustSnake(std::string_view name);
std::string rustPascal(std::string_view name);

// rustIsKeyword reports whether a word is reserved in Rust (strict, reserved
// and edition-2018 keywords).
bool rustIsKeyword(std::string_view word);

// rustValueIdent is a contract name as a field, function or parameter name:
// snake case, "_" in front of a leading digit, "value" for a name with no
// letters or digits; a keyword takes the raw form "r#type", except "self",
// "super" and "crate", which cannot: the scope claiming the name has them
// reserved (reservePathKeywords), so they are numbered there.
std::string rustValueIdent(std::string_view name);
// rustPlainIdent strips a leading "r#".
std::string_view rustPlainIdent(std::string_view ident);
// rustTypeIdent is a contract name as a type or variant name: Pascal case,
// "_" in front of a leading digit, "Value" for a name with no letters or
// digits ("Self" is left to the claiming scope, which reserves it).
std::string rustTypeIdent(std::string_view name);

// reservePathKeywords marks self, super, crate and Self taken in a scope:
// they cannot be raw identifiers, so a name that spells one is numbered.
void reservePathKeywords(emitter::NameClaims& claims);

// ---- texts ---------------------------------------------------------------

// rustStr renders text as a Rust string literal: quote and backslash
// escaped, control and bidirectional-override characters as \u{..}.
std::string rustStr(std::string_view text);
// rustDocText renders text for the rest of a "///" line: leading blanks
// dropped (an indented line would be a doc test that `cargo test` runs), line
// breaks become spaces, bidirectional overrides (which rustc rejects in
// comments) \u{..}.
std::string rustDocText(std::string_view text);

// ---- the names of one contract -------------------------------------------

// rustModuleIdents gives each module its Rust module (and folder) name, in
// the order given: snake case, numbered (router2) when it would shadow a
// crate the generated code uses or one of its fixed modules (router,
// models, services, wire), be cargo's src/bin or a keyword, or meet an
// earlier module.
std::vector<std::string> rustModuleIdents(const std::vector<std::string>& moduleNames);

// rustScalar spells a scalar type name; empty for any other name.
std::string_view rustScalar(std::string_view name);

// ---- actions -------------------------------------------------------------

// The names one action uses in its trait method and handler.
struct ActionNames {
    std::string Method;               // trait method (and handler) name
    std::string Handler;              // handler function in the module file
    std::vector<std::string> Params;  // one per path parameter, in order
};

// rustActionNames names every action of a module, in order: method names
// unique within the trait, handler names that do not shadow the module's
// router function, path parameters that shadow neither each other nor the
// locals and parameters the generated code declares.
std::vector<ActionNames> rustActionNames(const ast::Module& module);

// ---- middleware ----------------------------------------------------------

// One middleware name of the contract and the Hooks field that supplies it.
struct HookName {
    std::string Name;
    std::string Ident;
};

// rustHooks lists every middleware name the contract's actions use, once,
// in the order they first appear, each with a field name unique within
// Hooks.
std::vector<HookName> rustHooks(const ast::AST& contract);

// ---- the plan --------------------------------------------------------------

// A field as the Rust struct declares it: a model's own fields after those
// it inherits, each with its Rust name.
struct FieldName {
    const ast::Field* Field;
    std::string Ident;  // unique within the struct; may be a raw "r#type"
};

// RustNames is the plan of every Rust name of one contract, built once and
// read by every file of the tree, so that declarations and references
// agree: types, enum variants, struct fields, modules and their traits and
// files, the methods, handlers and parameters of each action, the hooks.
class RustNames {
public:
    // The names refer to the contract, which must outlive them.
    explicit RustNames(const ast::AST& contract);

    // Type spells a contract type name: scalars through the scalar table,
    // models and enums by their declared Rust names, anything else in Pascal
    // case.
    std::string Type(std::string_view contractName) const;
    // IsDeclared reports whether the name is a model or enum of the contract.
    bool IsDeclared(std::string_view contractName) const { return types_.count(contractName) > 0; }

    // The variants of contract.Enums[e], in value order, unique within it.
    const std::vector<std::string>& Variants(std::size_t e) const { return variants_[e]; }
    // The fields of contract.Models[m]'s struct: the inherited ones first,
    // root first; a field the model declares again replaces the inherited
    // one where it stood.
    const std::vector<FieldName>& Fields(std::size_t m) const { return fields_[m]; }

    // Module i's Rust module name, service trait and file.
    const std::string& ModuleIdent(std::size_t i) const { return moduleIdents_[i]; }
    const std::string& Trait(std::size_t i) const { return traits_[i]; }
    std::string ModuleFile(std::size_t i) const { return "src/" + moduleIdents_[i] + "/mod.rs"; }
    // The names of module i's actions, in order.
    const std::vector<ActionNames>& Actions(std::size_t i) const { return actions_[i]; }

    // Every middleware name, once, in the order the actions first name it.
    const std::vector<HookName>& Hooks() const { return hooks_; }
    // HookIdent is the Hooks field of a middleware name; empty for any other.
    const std::string& HookIdent(std::string_view name) const;

private:
    void flattenModels(const ast::AST& contract);

    std::unordered_map<std::string_view, std::string> types_;
    std::vector<std::vector<std::string>> variants_;
    std::vector<std::vector<FieldName>> fields_;
    std::vector<std::string> moduleIdents_;
    std::vector<std::string> traits_;
    std::vector<std::vector<ActionNames>> actions_;
    std::vector<HookName> hooks_;
};

}  // namespace zarn::rust
