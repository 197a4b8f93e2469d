// internal/models/decode.go: how request bodies and queries become models.
// encoding/json alone takes a missing field for its zero value and any text
// for an enum; the methods written here make a request fit the contract or
// fail with reasons: required fields must be there, fields with a default
// get it when absent, enums take only their values, dates read YYYY-MM-DD.
#include <fmt/format.h>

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

void writeModelDecoder(codegen::Writer& w, const emitter::ContractIndex& index, const ast::Model& m) {
    const std::string name = goTypeName(m.Name);
    w.BlankLine();
    w.Writeln("// UnmarshalJSON reads a " + name + ": required fields must be present, and");
    w.Writeln("// fields with a default get it when absent.");
    w.WriteBlock("func (m *" + name + ") UnmarshalJSON(data []byte) error {", "}", [&] {
        w.Writeln("d, err := newObjectDecoder(data)");
        w.WriteBlock("if err != nil {", "}", [&] { w.Writeln("return err"); });
        for (const GoMember& member : goMembers(index, m)) {
            const ast::Field& f = *member.Field;
            std::string def = goDefaultJSON(f);
            if (!def.empty()) {
                w.Writeln("d.fieldOr(" + goQuote(f.Name) + ", &" + member.Selector + ", " + goQuote(def) + ")");
            } else {
                w.Writeln("d.field(" + goQuote(f.Name) + ", &" + member.Selector + ", " +
                          (f.Optional ? "false" : "true") + ")");
            }
        }
        w.Writeln("return d.err()");
    });
}

}  // namespace

std::string decodeFile(const emitter::ContractIndex& index, const GoTypes& types) {
    const ast::AST& contract = index.Contract();
    codegen::Writer w("\t");
    w.Write(kDecoder);
    if (types.UsesDate()) {
        w.BlankLine();
        w.Write(fmt::format(fmt::runtime(kDate), types.DateType()));
    }
    for (const auto& e : contract.Enums) writeEnumDecoder(w, e);
    for (const auto& m : contract.Models) writeModelDecoder(w, index, m);

    codegen::ImportManager imports;
    for (const char* pkg : {"bytes", "encoding/json", "errors", "strings", "time"})
        imports.Add(pkg, codegen::GroupStdlib);
    return goFileHead("models", imports) + w.Bytes();
}

}  // namespace zarn::go
