// internal/models/decode.go: how request bodies and queries become models.
// encoding/json alone takes a missing field for its zero value and any text
// for an enum; the methods written here make a request fit the contract or
// fail with reasons: required fields must be there, fields with a default
// get it when absent, enums take only their values, dates read YYYY-MM-DD.
#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "backends/go/go.h"

namespace zarn::go {
namespace {

// The decoder every model's UnmarshalJSON uses. The reasons it collects name
// fields and expectations, never the values received.
constexpr std::string_view kDecoder = R"go(// fieldIssue is one reason a value does not fit the contract.
type fieldIssue struct {
	field   string
	message string
}

// invalidError lists every reason a request body or query does not fit the
// contract. The route handlers answer it with 400 and its details.
type invalidError struct {
	issues []fieldIssue
}

func (e *invalidError) Error() string {
	return strings.Join(e.ValidationDetails(), "; ")
}

// ValidationDetails lists the reasons as "field: message" texts.
func (e *invalidError) ValidationDetails() []string {
	out := make([]string, 0, len(e.issues))
	for _, is := range e.issues {
		if is.field == "" {
			out = append(out, is.message)
		} else {
			out = append(out, is.field+": "+is.message)
		}
	}
	return out
}

func invalid(message string) error {
	return &invalidError{issues: []fieldIssue{{message: message}}}
}

// objectDecoder reads the fields of one JSON object.
type objectDecoder struct {
	raw    map[string]json.RawMessage
	issues []fieldIssue
}

func newObjectDecoder(data []byte) (*objectDecoder, error) {
	d := &objectDecoder{}
	if err := json.Unmarshal(data, &d.raw); err != nil || d.raw == nil {
		return nil, invalid("must be a JSON object")
	}
	return d, nil
}

// field decodes key into dst when it is present and not null, and reports
// whether it was; a missing required field is an issue.
func (d *objectDecoder) field(key string, dst interface{}, required bool) bool {
	v, ok := d.raw[key]
	if !ok || bytes.Equal(bytes.TrimSpace(v), []byte("null")) {
		if required {
			d.issues = append(d.issues, fieldIssue{key, "is required"})
		}
		return false
	}
	if err := json.Unmarshal(v, dst); err != nil {
		d.issues = append(d.issues, issuesOf(key, err)...)
	}
	return true
}

// fieldOr decodes key into dst, or its default (JSON text) when absent.
func (d *objectDecoder) fieldOr(key string, dst interface{}, def string) {
	if !d.field(key, dst, false) {
		if err := json.Unmarshal([]byte(def), dst); err != nil {
			d.issues = append(d.issues, fieldIssue{key, "has a default that does not fit its type"})
		}
	}
}

func (d *objectDecoder) err() error {
	if len(d.issues) == 0 {
		return nil
	}
	return &invalidError{issues: d.issues}
}

// issuesOf files the reasons a field failed to decode under its name.
func issuesOf(key string, err error) []fieldIssue {
	var inv *invalidError
	if errors.As(err, &inv) {
		out := make([]fieldIssue, 0, len(inv.issues))
		for _, is := range inv.issues {
			name := key
			if is.field != "" {
				name += "." + is.field
			}
			out = append(out, fieldIssue{name, is.message})
		}
		return out
	}
	var typeErr *json.UnmarshalTypeError
	if errors.As(err, &typeErr) {
		return []fieldIssue{{key, "must be of type " + typeErr.Type.String()}}
	}
	var timeErr *time.ParseError
	if errors.As(err, &timeErr) {
		return []fieldIssue{{key, "must be a date-time (RFC 3339)"}}
	}
	return []fieldIssue{{key, "is not valid"}}
}
)go";

// What the decoder gains when a model declares a key again that a model it
// extends declares too: the ancestors leave such a key to it.
constexpr std::string_view kHiddenAfter = "\traw    map[string]json.RawMessage\n\tissues []fieldIssue\n";
constexpr std::string_view kHidden = "\thidden map[string]int // keys left to a model that declares them again\n";
constexpr std::string_view kHiddenCheckAfter =
    "func (d *objectDecoder) field(key string, dst interface{}, required bool) bool {\n";
constexpr std::string_view kHiddenCheck = R"go(	// A hidden key is left to the model that declares it again; reported
	// as read, it gets no default here either.
	if d.hidden[key] > 0 {
		return true
	}
)go";
constexpr std::string_view kHideBefore = "func (d *objectDecoder) err() error {";
constexpr std::string_view kHide = R"go(// hide leaves keys to the model being read, which declares them again,
// while the models it extends read their fields; show ends that.
func (d *objectDecoder) hide(keys ...string) {
	if d.hidden == nil {
		d.hidden = map[string]int{}
	}
	for _, k := range keys {
		d.hidden[k]++
	}
}

func (d *objectDecoder) show(keys ...string) {
	for _, k := range keys {
		d.hidden[k]--
	}
}

)go";

// decoderText is the decoder, with hiding when some model needs it.
std::string decoderText(bool hides) {
    std::string out(kDecoder);
    if (!hides) return out;
    auto insert = [&](std::string_view anchor, std::string_view text, bool after) {
        std::size_t at = out.find(anchor);
        out.insert(after ? at + anchor.size() : at, text);
    };
    insert(kHiddenAfter, kHidden, true);
    insert(kHiddenCheckAfter, kHiddenCheck, true);
    insert(kHideBefore, kHide, false);
    return out;
}

constexpr std::string_view kDate = R"go(// {0} is a calendar date, written YYYY-MM-DD on the wire.
type {0} struct {{
	time.Time
}}

// MarshalJSON writes the date as "YYYY-MM-DD".
func (d {0}) MarshalJSON() ([]byte, error) {{
	return json.Marshal(d.Format("2006-01-02"))
}}

// UnmarshalJSON reads a "YYYY-MM-DD" text.
func (d *{0}) UnmarshalJSON(data []byte) error {{
	var s string
	if err := json.Unmarshal(data, &s); err == nil {{
		if t, err := time.Parse("2006-01-02", s); err == nil {{
			d.Time = t
			return nil
		}}
	}}
	return invalid("must be a date (YYYY-MM-DD)")
}}
)go";

void writeEnumDecoder(codegen::Writer& w, const ast::Enum& e) {
    const std::string name = goTypeName(e.Name);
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
    w.WriteBlock("func (e *" + name + ") UnmarshalJSON(data []byte) error {", "}", [&] {
        w.Writeln("var s string");
        w.WriteBlock("if err := json.Unmarshal(data, &s); err != nil {", "}",
                     [&] { w.Writeln("return invalid(\"must be a string\")"); });
        if (!cases.empty()) {
            w.Writeln("switch s {");
            w.Writeln("case " + cases + ":");
            w.Indent();
            w.Writeln("*e = " + name + "(s)");
            w.Writeln("return nil");
            w.Dedent();
            w.Writeln("}");
        }
        w.Writeln("return invalid(" + goQuote("must be one of: " + allowed) + ")");
    });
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
void writeFieldReads(codegen::Writer& w, const Inheritance& in, std::size_t i, const ast::Model& m) {
    if (const ast::Model* parent = in.parent[i]) {
        std::string hidden;
        for (const ast::Field* f : in.redeclared[i]) {
            if (!hidden.empty()) hidden += ", ";
            hidden += goQuote(f->Name);
        }
        if (!hidden.empty()) w.Writeln("d.hide(" + hidden + ")");
        w.Writeln("m." + goTypeName(parent->Name) + ".decodeFields(d)");
        if (!hidden.empty()) w.Writeln("d.show(" + hidden + ")");
    }
    for (const auto& f : m.Fields) {
        const std::string target = "&m." + goFieldName(f.Name);
        std::string def = goDefaultJSON(f);
        if (!def.empty()) {
            w.Writeln("d.fieldOr(" + goQuote(f.Name) + ", " + target + ", " + goQuote(def) + ")");
        } else {
            w.Writeln("d.field(" + goQuote(f.Name) + ", " + target + ", " + (f.Optional ? "false" : "true") + ")");
        }
    }
}

void writeModelDecoder(codegen::Writer& w, const Inheritance& in, std::size_t i, const ast::Model& m) {
    const std::string name = goTypeName(m.Name);
    const bool extended = in.extended[i] != 0;
    w.BlankLine();
    w.Writeln("// UnmarshalJSON reads a " + name + ": required fields must be present, and");
    w.Writeln("// fields with a default get it when absent.");
    w.WriteBlock("func (m *" + name + ") UnmarshalJSON(data []byte) error {", "}", [&] {
        w.Writeln("d, err := newObjectDecoder(data)");
        w.WriteBlock("if err != nil {", "}", [&] { w.Writeln("return err"); });
        if (extended)
            w.Writeln("m.decodeFields(d)");
        else
            writeFieldReads(w, in, i, m);
        w.Writeln("return d.err()");
    });
    if (!extended) return;
    // The models that extend this one read its fields through this method.
    w.BlankLine();
    w.Writeln("// decodeFields reads the fields of " + name + ", the inherited ones first.");
    w.WriteBlock("func (m *" + name + ") decodeFields(d *objectDecoder) {", "}",
                 [&] { writeFieldReads(w, in, i, m); });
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
        w.Write(fmt::format(fmt::runtime(kDate), types.DateType()));
    }
    for (const auto& e : contract.Enums) writeEnumDecoder(w, e);
    for (std::size_t i = 0; i < contract.Models.size(); ++i) writeModelDecoder(w, in, i, contract.Models[i]);

    codegen::ImportManager imports;
    for (const char* pkg : {"bytes", "encoding/json", "errors", "strings", "time"})
        imports.Add(pkg, codegen::GroupStdlib);
    return goFileHead("models", imports) + w.Bytes();
}

}  // namespace zarn::go
