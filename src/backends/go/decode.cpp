// internal/models/decode.go: how request bodies and queries become models.
// encoding/json alone takes a missing field or a null for its zero value,
// any text for an enum and any number for an int; the readers written here
// make a request fit the contract or fail with every reason at once, each
// filed under the wire path of its value (n, list[1], map.a, kids[0].s):
// required fields must be there, null is refused everywhere, fields with a
// default get it only when absent, types are strict, an int is whole and
// within ±(2^53-1), enums take only their values, dates and date-times are
// real calendar days and RFC 3339, uuids are 8-4-4-4-12 hex.

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "backends/go/go.h"
#include "contract/scalars.h"

namespace zarn::go {
namespace {

// decoderText is the readers every model's UnmarshalJSON uses
// (runtime/decode.go), with the hiding of keys a model declares again when
// some model needs it. The reasons they collect name wire paths and the
// contract's types, never the values received.
std::string decoderText(bool hides) {
    constexpr std::string_view begin = "// zarn:hide begin\n", end = "// zarn:hide end\n";
    const std::string text = goRuntime("decode.go");
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find(begin, at);
        if (open == std::string::npos) break;
        const std::size_t close = text.find(end, open);
        out.append(text, at, open - at);
        if (hides) out.append(text, open + begin.size(), close - open - begin.size());
        at = close + end.size();
    }
    out.append(text, at, std::string::npos);
    return out;
}

// dateText is the calendar-date type (runtime/date.go) under its name.
std::string dateText(const std::string& name) {
    const std::string text = goRuntime("date.go");
    std::string out;
    auto word = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    constexpr std::string_view date = "Date";
    std::size_t at = 0;
    for (std::size_t hit = text.find(date); hit != std::string::npos; hit = text.find(date, hit + date.size())) {
        const bool whole = (hit == 0 || !word(text[hit - 1])) &&
                           (hit + date.size() == text.size() || !word(text[hit + date.size()]));
        if (!whole) continue;
        out.append(text, at, hit - at);
        out += name;
        at = hit + date.size();
    }
    out.append(text, at, std::string::npos);
    return out;
}

void writeEnumDecoder(codegen::Writer& w, const ast::Enum& e, const GoNames& names) {
    const std::string name = names.Type(e.Name);
    std::string allowed;
    std::string cases;
    for (const auto& v : e.Values) {
        if (!allowed.empty()) {
            allowed += ", ";
            cases += ", ";
        }
        allowed += v;
        cases += goQuote(v);
    }
    w.BlankLine();
    w.Writeln("// UnmarshalJSON accepts only the values of " + name + ".");
    w.WriteBlock("func (e *" + name + ") UnmarshalJSON(data []byte) error {", "}",
                 [&] { w.Writeln("return decode[" + name + "](e, data, (*" + name + ").decodeJSON)"); });
    w.BlankLine();
    w.WriteBlock("func (e *" + name + ") decodeJSON(d *decoder, path string, raw json.RawMessage) {", "}", [&] {
        if (!cases.empty()) {
            w.WriteBlock("if s, ok := text(raw); ok {", "}", [&] {
                w.Writeln("switch s {");
                w.Writeln("case " + cases + ":");
                w.Indent();
                w.Writeln("*e = " + name + "(s)");
                w.Writeln("return");
                w.Dedent();
                w.Writeln("}");
            });
        }
        w.Writeln("d.fail(path, " + goQuote("must be one of: " + allowed) + ")");
    });
}

// elemReader is the reader of one element type: a scalar's reader, or the
// decodeJSON method of an enum or a model.
std::string elemReader(std::string_view type, const GoTypes& types) {
    if (auto s = ast::ParseScalar(type)) {
        switch (*s) {
            case ast::Scalar::String: return "readString";
            case ast::Scalar::Int: return "readInt";
            case ast::Scalar::Float: return "readFloat";
            case ast::Scalar::Bool: return "readBool";
            case ast::Scalar::Date: return "readDate";
            case ast::Scalar::DateTime: return "readDateTime";
            case ast::Scalar::Uuid: return "readUUID";
        }
    }
    return "(*" + types.Elem(type, false) + ").decodeJSON";
}

// fieldReader is the reader of a field's whole Go type (see GoTypes::Field):
// lists, maps and pointers around the element's reader.
std::string fieldReader(const ast::Field& f, const GoTypes& types) {
    std::string goType = types.Field(f);
    std::string read;
    if (f.IsMap) {
        const std::string elem = types.Elem(f.MapValueType, false);
        read = "mapOf[" + elem + "](" + elemReader(f.MapValueType, types) + ")";
        if (f.IsArray) read = "listOf[map[string]" + elem + "](" + read + ")";
    } else if (f.IsArray) {
        read = "listOf[" + types.Elem(f.Type, false) + "](" + elemReader(f.Type, types) + ")";
    } else {
        read = elemReader(f.Type, types);
    }
    if (goType.rfind("*", 0) == 0) read = "optional[" + goType.substr(1) + "](" + read + ")";
    return read;
}

// Inheritance is what the decoders of a contract's models need to know of
// its `extends` chains: each model's parent, whether any model extends it,
// and the keys it declares again that an ancestor declares too.
struct Inheritance {
    std::vector<const ast::Model*> parent;  // by model position; null at a root
    std::vector<char> extended;
    std::vector<std::vector<const ast::Field*>> redeclared;
};

// inheritance walks every chain once from its root, keeping a count of the
// keys declared on the way down, so a contract costs time in step with its
// size however deep its chains are.
Inheritance inheritance(const emitter::ContractIndex& index) {
    const auto& models = index.Contract().Models;
    const std::size_t n = models.size();
    Inheritance in{std::vector<const ast::Model*>(n, nullptr), std::vector<char>(n, 0),
                   std::vector<std::vector<const ast::Field*>>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t p = index.Parent(i);
        if (p == emitter::ContractIndex::npos || p == i) continue;
        in.parent[i] = &models[p];
        in.extended[p] = 1;
    }
    std::unordered_map<std::string_view, int> onPath;  // keys declared by the models above
    index.WalkInheritance(
        [&](std::size_t i) {
            for (const auto& f : models[i].Fields)
                if (auto it = onPath.find(f.Name); it != onPath.end() && it->second > 0)
                    in.redeclared[i].push_back(&f);
            for (const auto& f : models[i].Fields) ++onPath[f.Name];
        },
        [&](std::size_t i) {
            for (const auto& f : models[i].Fields) --onPath[f.Name];
        });
    return in;
}

// writeFieldReads writes how a model reads its fields: first those it
// inherits, through its parent's decodeFields, with the keys it declares
// again hidden from the ancestors, then its own. Each model's reads are
// written once, so the file grows with the contract, not with the depth of
// its chains.
void writeFieldReads(codegen::Writer& w, const Inheritance& in, std::size_t i, const ast::Model& m,
                     const GoTypes& types) {
    if (const ast::Model* parent = in.parent[i]) {
        std::string hidden;
        for (const ast::Field* f : in.redeclared[i]) {
            if (!hidden.empty()) hidden += ", ";
            hidden += goQuote(f->Name);
        }
        if (!hidden.empty()) w.Writeln("d.hide(" + hidden + ")");
        w.Writeln("m." + types.Names().Type(parent->Name) + ".decodeFields(d)");
        if (!hidden.empty()) w.Writeln("d.show(" + hidden + ")");
    }
    for (const auto& f : m.Fields) {
        // Appended piece by piece: GCC 12 misreads `"[" + std::string&&` here.
        std::string head = "[";
        head += types.Field(f);
        head += "](d, ";
        head += goQuote(f.Name);
        head += ", &m.";
        head += types.Names().Field(f);
        head += ", ";
        head += fieldReader(f, types);
        head += ", ";
        std::string def = goDefaultJSON(f);
        if (!def.empty()) {
            w.Writeln("fieldOr" + head + goQuote(def) + ")");
        } else {
            w.Writeln("field" + head + (f.Optional ? "false" : "true") + ")");
        }
    }
}

void writeModelDecoder(codegen::Writer& w, const Inheritance& in, std::size_t i, const ast::Model& m,
                       const GoTypes& types) {
    const std::string name = types.Names().Type(m.Name);
    const bool extended = in.extended[i] != 0;
    w.BlankLine();
    w.Writeln("// UnmarshalJSON reads a " + name + ": required fields must be present, no");
    w.Writeln("// field may be null, and fields with a default get it when absent.");
    w.WriteBlock("func (m *" + name + ") UnmarshalJSON(data []byte) error {", "}",
                 [&] { w.Writeln("return decode[" + name + "](m, data, (*" + name + ").decodeJSON)"); });
    w.BlankLine();
    // d is the object being read, dec the decoder of the whole document.
    w.WriteBlock("func (m *" + name + ") decodeJSON(dec *decoder, path string, raw json.RawMessage) {", "}", [&] {
        // A model without fields reads only that it is an object.
        const bool reads = extended || in.parent[i] != nullptr || !m.Fields.empty();
        w.Writeln(std::string(reads ? "d" : "_") + ", ok := readObject(dec, path, raw)");
        w.WriteBlock("if !ok {", "}", [&] { w.Writeln("return"); });
        if (extended)
            w.Writeln("m.decodeFields(d)");
        else
            writeFieldReads(w, in, i, m, types);
    });
    if (!extended) return;
    // The models that extend this one read its fields through this method.
    w.BlankLine();
    w.Writeln("// decodeFields reads the fields of " + name + ", the inherited ones first.");
    w.WriteBlock("func (m *" + name + ") decodeFields(d *object) {", "}",
                 [&] { writeFieldReads(w, in, i, m, types); });
}

}  // namespace

std::string decodeFile(const emitter::ContractIndex& index, const GoTypes& types) {
    const ast::AST& contract = index.Contract();
    const Inheritance in = inheritance(index);
    const bool hides = std::any_of(in.redeclared.begin(), in.redeclared.end(), [](const auto& r) { return !r.empty(); });
    codegen::Writer w("\t");
    w.Write(decoderText(hides));
    if (types.UsesDate()) {
        w.BlankLine();
        w.Write(dateText(types.DateType()));
    }
    for (const auto& e : contract.Enums) writeEnumDecoder(w, e, types.Names());
    for (std::size_t i = 0; i < contract.Models.size(); ++i) writeModelDecoder(w, in, i, contract.Models[i], types);

    codegen::ImportManager imports;
    for (const char* pkg : {"bytes", "encoding/json", "sort", "strconv", "strings", "time"})
        imports.Add(pkg, codegen::GroupStdlib);
    return goFileHead("models", imports) + w.Bytes();
}

}  // namespace zarn::go
