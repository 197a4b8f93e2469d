// src/models.rs: every enum and model of the contract as serde types whose
// JSON form is the contract's, field for field and value for value.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backends/rust/backend.h"
#include "emitter/codegen/writer.h"

namespace zarn::rust {
namespace {

// Holds the lookups that the enum, struct and field writers share. The constructor fills the name
// maps and then runs findCycles, which reads them; after that Render can be called. The object
// keeps references to the contract and the names, so both must outlive it.
class ModelsWriter {
public:
    ModelsWriter(const ast::AST& contract, const RustNames& names) : c_(contract), names_(names) {
        for (std::size_t i = 0; i < c_.Models.size(); ++i) modelPos_[c_.Models[i].Name] = i;
        for (std::size_t i = 0; i < c_.Enums.size(); ++i) enumPos_[c_.Enums[i].Name] = i;
        findCycles();
    }

    std::string Render() {
        codegen::Writer w(kIndent);
        w.Write(kBanner);
        w.BlankLine();
        w.Writeln("use serde::{Deserialize, Serialize};");
        if (needsHashMap()) w.Writeln("use std::collections::HashMap;");
        w.BlankLine();
        // Enums come before models for the reader's sake alone, as Rust accepts items in either
        // order. writeEnum ends with its own blank line, while writeStruct leaves that to this
        // loop.
        for (const auto& e : c_.Enums) writeEnum(w, e);
        for (std::size_t i = 0; i < c_.Models.size(); ++i) {
            writeStruct(w, i);
            w.BlankLine();
        }
        return w.Take();
    }

private:
    void writeEnum(codegen::Writer& w, const ast::Enum& e) {
        const std::size_t pos = enumPos_.at(e.Name);
        // Variants are matched to the contract's values by position, so both lists must have the
        // same length and order.
        const auto& names = names_.Variants(pos);
        w.Writeln("/// " + rustDocText(e.Name) + " enumeration.");
        w.Writeln("#[derive(Debug, Clone, PartialEq, Serialize, Deserialize)]");
        w.Writeln("pub enum " + names_.Type(e.Name) + " {");
        w.Indent();
        for (std::size_t i = 0; i < e.Values.size(); ++i) {
            // serde uses the variant's own name unless told otherwise, so the attribute is needed
            // just where the two differ, as when a value `in_progress` has the variant
            // `InProgress`.
            if (names[i] != e.Values[i]) w.Writeln("#[serde(rename = " + rustStr(e.Values[i]) + ")]");
            w.Writeln(names[i] + ",");
        }
        w.Dedent();
        w.Writeln("}");
        w.BlankLine();
        w.Writeln("impl " + names_.Type(e.Name) + " {");
        w.Indent();
        w.Writeln("/// The values of " + rustDocText(e.Name) + " on the wire.");
        std::vector<std::string> values;
        for (const auto& v : e.Values) values.push_back(rustStr(v));
        // The list keeps the contract's spelling, not the variant names. wireShape refers to this
        // constant by name when a field has the enum's type.
        w.Writeln("pub const WIRE_VALUES: &'static [&'static str] = &[" + emitter::Join(values, ", ") + "];");
        w.Dedent();
        w.Writeln("}");
        w.BlankLine();
    }

    // Writes the struct and then its impl block. Default functions cannot stand inside a struct,
    // so they are collected while the fields are written and emitted afterwards.
    void writeStruct(codegen::Writer& w, std::size_t pos) {
        const ast::Model& m = c_.Models[pos];
        const std::string type = names_.Type(m.Name);
        w.Writeln("/// " + rustDocText(m.Name) + " is a generated data model.");
        w.Writeln("#[derive(Debug, Clone, Serialize, Deserialize)]");
        w.Writeln("pub struct " + type + " {");
        w.Indent();
        std::vector<std::pair<std::string, std::string>> defaults;  // function, body
        for (const auto& ff : names_.Fields(pos)) {
            const ast::Field& f = *ff.Field;
            const std::string t = fieldType(pos, f);
            // serde ignores the `r#` of a raw identifier when it names a field, so the plain form
            // is what must be compared with the contract's name.
            const std::string_view plain = rustPlainIdent(ff.Ident);
            if (plain != f.Name) w.Writeln("#[serde(rename = " + rustStr(f.Name) + ")]");
            const std::string check = textCheck(f);
            std::string def = defaultValue(f);
            // A plain name `_1st` gives `default_1st`. If the name is nothing but underscores the
            // search finds no position, and std::min turns that into the length, so substr returns
            // an empty text instead of throwing.
            if (!def.empty()) {
                // A leading "_" (of a name that started with a digit) would
                // make "default__1", which is not snake case.
                std::string fn = "default_" + std::string(plain.substr(std::min(plain.find_first_not_of('_'), plain.size())));
                w.Writeln("#[serde(default = \"" + type + "::" + fn + "\")]");
                // The first part is the rest of the function's header, return type included, so
                // that the loop below needs to add just `fn` and the body.
                defaults.emplace_back(fn + "() -> " + t, std::move(def));
            } else if (!check.empty() && f.Optional) {
                // A missing optional field is None; deserialize_with alone
                // would make it required.
                w.Writeln("#[serde(default)]");
            }
            // The same check name is written for a single date, a list, a map or an optional one,
            // so the function in `wire` has to accept each of these field types.
            if (!check.empty()) w.Writeln("#[serde(deserialize_with = \"crate::wire::" + check + "\")]");
            // None is left out of the JSON instead of being sent as null. The attribute compiles
            // because fieldType makes every optional field an Option.
            if (f.Optional) w.Writeln("#[serde(skip_serializing_if = \"Option::is_none\")]");
            w.Writeln("pub " + ff.Ident + ": " + t + ",");
        }
        w.Dedent();
        w.Writeln("}");
        w.BlankLine();
        w.Writeln("impl " + type + " {");
        w.Indent();
        for (const auto& [fn, body] : defaults) {
            w.Writeln("fn " + fn + " {");
            w.Indent();
            w.Writeln(body);
            w.Dedent();
            w.Writeln("}");
            w.BlankLine();
        }
        // Written for each model, so the impl block is never empty and other shapes can refer to
        // `wire_fields` without checking.
        writeWireFields(w, pos);
        w.Dedent();
        w.Writeln("}");
    }

    // writeWireFields declares what requests are checked against: every
    // field's wire name and shape, and whether it is required (neither
    // optional nor defaulted by serde).
    void writeWireFields(codegen::Writer& w, std::size_t pos) {
        w.Writeln("/// The fields of " + rustDocText(c_.Models[pos].Name) + " on the wire, as requests are checked.");
        w.Writeln("pub fn wire_fields() -> &'static [crate::wire::Field] {");
        w.Indent();
        if (names_.Fields(pos).empty()) {
            w.Writeln("&[]");
        } else {
            w.Writeln("const FIELDS: &[crate::wire::Field] = &[");
            w.Indent();
            for (const auto& ff : names_.Fields(pos)) {
                const ast::Field& f = *ff.Field;
                // The wrapping goes from the inside out, as in fieldType: a list of maps to int
                // becomes `List(&Map(&Int))`, matching `Vec<HashMap<String, ...>>`. The two
                // methods must nest in the same order.
                std::string shape = wireShape(c_, names_, f.IsMap ? f.MapValueType : f.Type);
                if (f.IsMap) shape = "crate::wire::Shape::Map(&" + shape + ")";
                if (f.IsArray) shape = "crate::wire::Shape::List(&" + shape + ")";
                // A default that defaultValue cannot express, such as one on a list, leaves the
                // field required. serde gets no default for it either, so the check and the
                // decoder agree.
                const bool required = !f.Optional && defaultValue(f).empty();
                w.Writeln("crate::wire::Field { name: " + rustStr(f.Name) + ", shape: " + shape +
                          ", required: " + (required ? "true" : "false") + " },");
            }
            w.Dedent();
            w.Writeln("];");
            w.Writeln("FIELDS");
        }
        w.Dedent();
        w.Writeln("}");
    }

    // fieldType spells a field's Rust type. A name the contract does not
    // declare is spelt as a type name all the same: Check reports it.
    std::string fieldType(std::size_t pos, const ast::Field& f) const {
        // Option is put on last, around everything else, so an optional list of maps is
        // `Option<Vec<HashMap<String, T>>>` and an optional recursive model is `Option<Box<T>>`.
        // Lists and maps are not boxed, as they already keep their elements on the heap.
        std::string t;
        if (f.IsMap) {
            t = "HashMap<String, " + names_.Type(f.MapValueType) + ">";
            if (f.IsArray) t = "Vec<" + t + ">";
        } else {
            t = names_.Type(f.Type);
            if (f.IsArray) t = "Vec<" + t + ">";
            else if (boxed(pos, f)) t = "Box<" + t + ">";
        }
        return f.Optional ? "Option<" + t + ">" : t;
    }

    // boxed: the field embeds a model that embeds this one again, directly
    // or through others, so the struct would have no finite size.
    bool boxed(std::size_t pos, const ast::Field& f) const {
        // Two models embed each other exactly when they share a component, and a model that
        // contains itself trivially shares its own. Scalars and enums are not in the map and are
        // not boxed. This depends on findCycles having filled `component_`.
        auto it = modelPos_.find(f.Type);
        return it != modelPos_.end() && component_[it->second] == component_[pos];
    }

    // textCheck names the wire check a field's texts go through: dates,
    // date-times and uuids are texts in Rust, checked when decoded.
    static std::string textCheck(const ast::Field& f) {
        // For a map the values are checked, not the keys.
        const std::string& t = f.IsMap ? f.MapValueType : f.Type;
        if (t == "date") return "date";
        if (t == "datetime") return "datetime";
        if (t == "uuid") return "uuid";
        return "";
    }

    // defaultValue is the Rust expression of a field's default; empty when
    // the field has none or it has no Rust form (lists, maps, models).
    std::string defaultValue(const ast::Field& f) {
        // The default is held as it is written in the contract, so a string still has its quotes.
        // The result is used twice, as the body of a default function and to decide whether a
        // field is required, and an empty result means no default in both places.
        const std::string& d = f.Default;
        if (d.empty() || f.IsArray || f.IsMap) return "";
        std::string v;
        if (f.Type == "string" || f.Type == "date" || f.Type == "datetime" || f.Type == "uuid") {
            // The length test comes first because a lone quote character would pass as both front
            // and back.
            if (d.size() < 2 || d.front() != '"' || d.back() != '"') return "";
            v = rustStr(std::string_view(d).substr(1, d.size() - 2)) + ".to_string()";
        } else if (f.Type == "int") {
            std::int64_t n = 0;
            // The whole text must be consumed and fit 64 bits: `12x` and a number out of range
            // both give no default. Writing the parsed value back also normalises it, so `007`
            // becomes `7`.
            auto [end, ec] = std::from_chars(d.data(), d.data() + d.size(), n);
            if (ec != std::errc() || end != d.data() + d.size()) return "";
            v = std::to_string(n);
        } else if (f.Type == "float") {
            v = floatLiteral(d);
            if (v.empty()) return "";
        } else if (f.Type == "bool") {
            if (d != "true" && d != "false") return "";
            v = d;
        } else if (auto it = enumPos_.find(f.Type); it != enumPos_.end()) {
            const auto& values = c_.Enums[it->second].Values;
            // The position of the value in the enum is also the position of its variant. With
            // values `low, high` and the default `high`, the index is 1 and the second variant is
            // used.
            auto at = std::find(values.begin(), values.end(), d);
            if (at == values.end()) return "";
            v = names_.Type(f.Type) + "::" + names_.Variants(it->second)[static_cast<std::size_t>(at - values.begin())];
        } else {
            return "";
        }
        // The default function returns the field's full type, so an optional field needs
        // `Some(...)`. Box needs no such care, since models have no default here.
        return f.Optional ? "Some(" + v + ")" : v;
    }

    // floatLiteral gives an f64 literal for "-?digits[.digits]"; empty for
    // anything else.
    static std::string floatLiteral(const std::string& d) {
        // `i` skips a leading minus. The loop then accepts digits and one dot; a second dot makes
        // the count 2 and ends in the refusal.
        std::size_t i = d.size() > 0 && d[0] == '-' ? 1 : 0;
        std::size_t digits = 0, dots = 0;
        for (std::size_t j = i; j < d.size(); ++j) {
            if (d[j] >= '0' && d[j] <= '9')
                ++digits;
            else if (d[j] == '.' && ++dots == 1)
                continue;
            else
                return "";
        }
        // A bare minus or an empty text has no digits, and `.5` starts with the dot; both are
        // refused. The digit test comes first, so `d[i]` is not read when nothing follows the
        // sign.
        if (digits == 0 || d[i] == '.') return "";
        // Rust does not take `3` as an f64, so it becomes `3.0`. A trailing dot is completed in
        // the same way, `3.` to `3.0`, and `-2.5` stays as it is.
        if (dots == 0) return d + ".0";
        if (d.back() == '.') return d + "0";
        return d;
    }

    // Looks for a map in any field, since an unused import would make the crate warn. The rfind
    // call with position 0 tests whether the type starts with the given text.
    bool needsHashMap() const {
        for (const auto& m : c_.Models)
            for (const auto& f : m.Fields)
                if (f.IsMap || f.Type.rfind("Map<", 0) == 0) return true;
        return false;
    }

    // findCycles groups the models into strongly connected components of the
    // "embeds directly" graph (a field that is neither a list nor a map), so
    // that a field is boxed exactly when it closes a cycle.
    void findCycles() {
        const std::size_t n = c_.Models.size();
        // An edge runs from a model to each model it holds by value. Lists and maps give no edge,
        // because they already break the infinite size, and names that are not models are skipped.
        std::vector<std::vector<std::size_t>> edges(n);
        for (std::size_t i = 0; i < n; ++i)
            for (const auto& ff : names_.Fields(i))
                if (!ff.Field->IsArray && !ff.Field->IsMap)
                    if (auto it = modelPos_.find(ff.Field->Type); it != modelPos_.end()) edges[i].push_back(it->second);

        // Tarjan's algorithm without recursion.
        constexpr std::size_t kNone = static_cast<std::size_t>(-1);
        std::vector<std::size_t> index(n, kNone), low(n, 0);
        std::vector<char> onStack(n, 0);
        std::vector<std::size_t> stack;
        component_.assign(n, kNone);
        std::size_t next = 0, components = 0;
        // A frame records a model and the next of its edges to follow, which is what a recursive
        // call would keep in its local variables. A long chain of models then grows this vector
        // and not the call stack.
        struct Frame {
            std::size_t node, edge;
        };
        std::vector<Frame> frames;
        for (std::size_t root = 0; root < n; ++root) {
            if (index[root] != kNone) continue;
            frames.push_back({root, 0});
            // `index` is the order of discovery, and `low` the smallest index known to be
            // reachable within the open component. They start equal.
            index[root] = low[root] = next++;
            stack.push_back(root);
            onStack[root] = 1;
            while (!frames.empty()) {
                Frame& fr = frames.back();
                if (fr.edge < edges[fr.node].size()) {
                    // The edge counter advances before anything is pushed. `fr` is a reference
                    // into `frames`, and the push below may move that storage, so it must not be
                    // used afterwards; the loop fetches it again.
                    std::size_t to = edges[fr.node][fr.edge++];
                    if (index[to] == kNone) {
                        index[to] = low[to] = next++;
                        stack.push_back(to);
                        onStack[to] = 1;
                        frames.push_back({to, 0});
                    } else if (onStack[to]) {
                        // A model that was visited but has left the stack belongs to a finished
                        // component. Counting it here would wrongly join the two.
                        low[fr.node] = std::min(low[fr.node], index[to]);
                    }
                    continue;
                }
                const std::size_t node = fr.node;
                frames.pop_back();
                // When a model is done, its parent takes over its `low`, so a way back found deep
                // down reaches the model where the cycle began.
                if (!frames.empty()) low[frames.back().node] = std::min(low[frames.back().node], low[node]);
                // Equality marks the first model found of a component, and everything above it on
                // the stack belongs to it. If A embeds B and C, and B embeds A, then B gets low 0
                // and stays on the stack, C closes component 0 alone, and A closes component 1
                // with B. The fields between A and B are boxed, the one to C is not.
                if (low[node] == index[node]) {
                    for (;;) {
                        std::size_t top = stack.back();
                        stack.pop_back();
                        onStack[top] = 0;
                        component_[top] = components;
                        if (top == node) break;
                    }
                    ++components;
                }
            }
        }
    }

    const ast::AST& c_;
    const RustNames& names_;
    // The keys are views of names stored in the contract, so its models and enums must not be
    // changed while this object is in use.
    std::unordered_map<std::string_view, std::size_t> modelPos_, enumPos_;
    std::vector<std::size_t> component_;
};

}  // namespace

// Gives the Rust expression for the shape of a single value; lists and maps are wrapped around it
// by writeWireFields. Scalars are tried first, then enums, and any other name is taken for a model
// without a lookup.
std::string wireShape(const ast::AST& contract, const RustNames& names, std::string_view type) {
    static constexpr std::pair<std::string_view, std::string_view> kScalars[] = {
        {"int", "Int"},       {"float", "Float"},       {"bool", "Bool"}, {"string", "String"},
        {"date", "Date"},     {"datetime", "DateTime"}, {"uuid", "Uuid"},
    };
    for (const auto& [name, shape] : kScalars)
        if (type == name) return "crate::wire::Shape::" + std::string(shape);
    for (const auto& e : contract.Enums)
        if (e.Name == type)
            return "crate::wire::Shape::Enum(" + rustStr(e.Name) + ", " + names.Type(e.Name) + "::WIRE_VALUES)";
    // The model's `wire_fields` is passed as a function and not called. A model that contains
    // itself can therefore describe its fields without its table having to include itself.
    return "crate::wire::Shape::Model(" + rustStr(type) + ", " + names.Type(type) + "::wire_fields)";
}

std::string modelsFile(const ast::AST& contract, const RustNames& names) {
    return ModelsWriter(contract, names).Render();
}

}  // namespace zarn::rust
