/*
 * Spells contract types, enums and models as TypeScript source. The Append functions do the work
 * on the caller's buffer, and the string-returning forms wrap them. Scalar names, array element
 * types and map values all go through ScalarTSName, which keeps their spelling the same
 * everywhere. For models, LoosenedFields works over the whole index, and its entry for one model
 * is what WriteInterface takes to decide how the parent is extended.
 */
#include "emitter/tshelpers/tshelpers.h"

#include <unordered_map>

#include "contract/scalars.h"
#include "emitter/tshelpers/tstext.h"
#include "support/goquote.h"

namespace zarn::tshelpers {
namespace {

// appendGoQuoted appends quote(text). A text of printable ASCII without a
// quote or backslash needs no escape, so it is copied between the quotes.
void appendGoQuoted(std::string& out, std::string_view text) {
    for (char c : text) {
        // A non-ASCII byte reaches quote() whether char is signed (it is negative, so below 0x20)
        // or unsigned (above 0x7e).
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') {
            out += quote(text);
            return;
        }
    }
    out += '"';
    out += text;
    out += '"';
}

}  // namespace

constexpr ast::ScalarTable kTSScalars("string", "number", "number", "boolean", "string", "string", "string");

// For a type that is not a scalar the result is the argument's own view, so it lives no longer
// than the text passed in.
std::string_view ScalarTSName(std::string_view type) { return kTSScalars.Find(type).value_or(type); }

std::string ZarnScalarToTS(std::string_view type) { return std::string(ScalarTSName(type)); }

std::string ZarnTypeToTS(std::string_view type, bool isArray) {
    std::string ts;
    AppendTypeTS(ts, type, isArray);
    return ts;
}

std::string ZarnFieldToTS(const ast::Field& field) {
    std::string ts;
    AppendFieldTS(ts, field);
    return ts;
}

std::string FormatOutputType(std::string_view output, bool isArray) {
    std::string ts;
    AppendOutputType(ts, output, isArray);
    return ts;
}

void AppendTypeTS(std::string& out, std::string_view type, bool isArray) {
    out += ScalarTSName(type);
    if (isArray) out += "[]";
}

void AppendFieldTS(std::string& out, const ast::Field& field) {
    // Map<string, V>[] carries both flags: a list of maps.
    if (field.IsMap) {
        out += "Record<string, ";
        out += ScalarTSName(field.MapValueType);
        out += '>';
        if (field.IsArray) out += "[]";
        return;
    }
    AppendTypeTS(out, field.Type, field.IsArray);
}

void AppendOutputType(std::string& out, std::string_view output, bool isArray) {
    // An empty output ignores isArray, so "void[]" is never produced.
    if (output.empty())
        out += "void";
    else
        AppendTypeTS(out, output, isArray);
}

void WriteEnumType(std::string& out, const ast::Enum& e) {
    AppendDocComment(out, e.Description);
    out += "export type ";
    out += e.Name;
    out += " = ";
    for (std::size_t i = 0; i < e.Values.size(); ++i) {
        if (i > 0) out += " | ";
        appendGoQuoted(out, e.Values[i]);
    }
    out += ";\n\n";
}

// Entering a model pushes each field's optional flag on that name's stack and leaving pops it, so
// the top is the nearest ancestor's declaration. If A requires x, and B extends A and C extends B
// both with x optional, B lists x but C does not, because C is compared with B.
std::vector<std::vector<std::string_view>> LoosenedFields(const emitter::ContractIndex& index) {
    const ast::AST& contract = index.Contract();
    std::vector<std::vector<std::string_view>> out(contract.Models.size());
    // Per field name, whether each declaration along the walk's path is
    // optional, the nearest last.
    std::unordered_map<std::string_view, std::vector<char>> nearest;
    // These pointers stay valid while the walk adds new names, since an unordered_map does not
    // move its elements when it rehashes.
    std::vector<std::vector<char>*> entered;
    index.WalkInheritance(
        [&](std::size_t x) {
            for (const auto& f : contract.Models[x].Fields) {
                auto& st = nearest[f.Name];
                // The test must come before the push, or the field would be compared with its own
                // flag.
                if (f.Optional && !st.empty() && !st.back()) out[x].push_back(f.Name);
                st.push_back(f.Optional ? 1 : 0);
                entered.push_back(&st);
            }
        },
        [&](std::size_t x) {
            // Undoes exactly the pushes made on entering this model, newest first. This relies on
            // the walk leaving a model only after all its descendants have been left.
            for (std::size_t k = contract.Models[x].Fields.size(); k > 0; --k) {
                entered.back()->pop_back();
                entered.pop_back();
            }
        });
    return out;
}

void WriteInterface(std::string& out, const ast::Model& m, std::span<const std::string_view> loosened) {
    AppendDocComment(out, m.Description);
    out += "export interface ";
    out += m.Name;
    if (!m.Extends.empty()) {
        out += " extends ";
        if (loosened.empty()) {
            out += m.Extends;
        } else {
            // With x and y loosened, B extends Omit<A, "x" | "y">, and the body below declares
            // both again as optional.
            out += "Omit<";
            out += m.Extends;
            out += ", ";
            for (std::size_t i = 0; i < loosened.size(); ++i) {
                if (i > 0) out += " | ";
                AppendQuoted(out, loosened[i]);
            }
            out += '>';
        }
    }
    out += " {\n";
    for (const auto& f : m.Fields) {
        out += "  ";
        out += f.Name;
        out += f.Optional ? "?: " : ": ";
        AppendFieldTS(out, f);
        out += ";\n";
    }
    out += "}\n\n";
}

}  // namespace zarn::tshelpers
