// internal/models/decode.go: how request bodies and queries become models.
// encoding/json alone takes a missing field or a null for its zero value,
// any text for an enum and any number for an int; the readers written here
// make a request fit the contract or fail with every reason at once, each
// filed under the wire path of its value (n, list[1], map.a, kids[0].s):
// required fields must be there, null is refused everywhere, fields with a
// default get it only when absent, types are strict, an int is whole and
// within ±(2^53-1), enums take only their values, dates and date-times are
// real calendar days and RFC 3339, uuids are 8-4-4-4-12 hex.
#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "backends/go/go.h"
#include "contract/scalars.h"

namespace zarn::go {
namespace {

// The readers every model's UnmarshalJSON uses. The reasons they collect
// name wire paths and the contract's types, never the values received.
constexpr std::string_view kDecoder = R"go(// issue is one reason a request does not fit the contract: the wire path of
// the value ("" for the document as a whole) and what it must be.
type issue struct {
	path    string
	message string
}

// invalidError lists every reason a request body or query does not fit the
// contract. The route handlers answer it with 400 and its details.
type invalidError struct {
	issues []issue
}

func (e *invalidError) Error() string {
	parts := make([]string, 0, len(e.issues))
	for _, is := range e.issues {
		if is.path == "" {
			parts = append(parts, is.message)
		} else {
			parts = append(parts, is.path+": "+is.message)
		}
	}
	return strings.Join(parts, "; ")
}

// ValidationDetails lists the reasons as {"path", "message"} objects.
func (e *invalidError) ValidationDetails() []map[string]string {
	out := make([]map[string]string, 0, len(e.issues))
	for _, is := range e.issues {
		out = append(out, map[string]string{"path": is.path, "message": is.message})
	}
	return out
}

// decoder collects the issues of one document.
type decoder struct {
	issues []issue
}

func (d *decoder) fail(path, message string) {
	d.issues = append(d.issues, issue{path, message})
}

func (d *decoder) err() error {
	if len(d.issues) == 0 {
		return nil
	}
	return &invalidError{issues: d.issues}
}

// reader reads one JSON value, never null, into dst and files what is wrong
// with it under path.
type reader[T any] func(dst *T, d *decoder, path string, raw json.RawMessage)

// decode reads a whole document with read: the UnmarshalJSON of every
// generated type.
func decode[T any](dst *T, data []byte, read reader[T]) error {
	d := &decoder{}
	raw := bytes.TrimSpace(data)
	if isNull(raw) {
		d.fail("", "must not be null")
	} else {
		read(dst, d, "", raw)
	}
	return d.err()
}

func isNull(raw json.RawMessage) bool { return string(raw) == "null" }

// kindOf is the first byte of a value: '{', '[', '"', 't', 'f', 'n', or
// what a number starts with.
func kindOf(raw json.RawMessage) byte {
	if len(raw) == 0 {
		return 0
	}
	return raw[0]
}

// join is the wire path of key inside the object at path.
func join(path, key string) string {
	if path == "" {
		return key
	}
	return path + "." + key
}

func readString(dst *string, d *decoder, path string, raw json.RawMessage) {
	if kindOf(raw) != '"' || json.Unmarshal(raw, dst) != nil {
		d.fail(path, "must be a string")
	}
}

// maxInt is the largest int every client reads exactly: 2^53-1.
const maxInt = 1<<53 - 1

// readInt takes a JSON integer (no fraction, no exponent) within ±maxInt.
func readInt(dst *int64, d *decoder, path string, raw json.RawMessage) {
	text := string(raw)
	n, err := strconv.ParseInt(text, 10, 64)
	if err != nil || text == "" || text[0] == '+' || n > maxInt || n < -maxInt {
		d.fail(path, "must be an int (a whole number from -9007199254740991 to 9007199254740991)")
		return
	}
	*dst = n
}

func readFloat(dst *float64, d *decoder, path string, raw json.RawMessage) {
	c := kindOf(raw)
	if c != '-' && (c < '0' || c > '9') {
		d.fail(path, "must be a float")
		return
	}
	f, err := strconv.ParseFloat(string(raw), 64)
	if err != nil {
		d.fail(path, "must be a float within the range of a double")
		return
	}
	*dst = f
}

func readBool(dst *bool, d *decoder, path string, raw json.RawMessage) {
	switch string(raw) {
	case "true":
		*dst = true
	case "false":
		*dst = false
	default:
		d.fail(path, "must be a bool")
	}
}

// text reads a JSON string, or reports that there is none.
func text(raw json.RawMessage) (string, bool) {
	var s string
	if kindOf(raw) != '"' || json.Unmarshal(raw, &s) != nil {
		return "", false
	}
	return s, true
}

func readUUID(dst *string, d *decoder, path string, raw json.RawMessage) {
	if s, ok := text(raw); ok && isUUID(s) {
		*dst = s
		return
	}
	d.fail(path, "must be a uuid (8-4-4-4-12 hexadecimal digits)")
}

func readDateTime(dst *time.Time, d *decoder, path string, raw json.RawMessage) {
	if s, ok := text(raw); ok && isDateTime(s) {
		if t, err := time.Parse(time.RFC3339Nano, s); err == nil {
			*dst = t
			return
		}
	}
	d.fail(path, "must be a datetime (RFC 3339, such as 2024-05-06T07:08:09Z)")
}

func isDigits(s string) bool {
	for i := 0; i < len(s); i++ {
		if s[i] < '0' || s[i] > '9' {
			return false
		}
	}
	return s != ""
}

func isHex(s string) bool {
	for i := 0; i < len(s); i++ {
		c := s[i]
		if !(c >= '0' && c <= '9' || c >= 'a' && c <= 'f' || c >= 'A' && c <= 'F') {
			return false
		}
	}
	return true
}

// isUUID takes the 8-4-4-4-12 hexadecimal form, any version or variant,
// either case.
func isUUID(s string) bool {
	return len(s) == 36 && s[8] == '-' && s[13] == '-' && s[18] == '-' && s[23] == '-' &&
		isHex(s[:8]) && isHex(s[9:13]) && isHex(s[14:18]) && isHex(s[19:23]) && isHex(s[24:])
}

// isDate takes YYYY-MM-DD, a day of the real calendar.
func isDate(s string) bool {
	if len(s) != 10 || s[4] != '-' || s[7] != '-' || !isDigits(s[:4]) || !isDigits(s[5:7]) || !isDigits(s[8:]) {
		return false
	}
	_, err := time.Parse("2006-01-02", s)
	return err == nil
}

// isDateTime takes the RFC 3339 form: an upper-case T and Z, seconds, an
// optional fraction and Z or a ±hh:mm offset. time.Parse checks the ranges
// of the date and the clock.
func isDateTime(s string) bool {
	if len(s) < 20 || !isDate(s[:10]) || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
		!isDigits(s[11:13]) || !isDigits(s[14:16]) || !isDigits(s[17:19]) {
		return false
	}
	rest := s[19:]
	if rest[0] == '.' {
		i := 1
		for i < len(rest) && rest[i] >= '0' && rest[i] <= '9' {
			i++
		}
		if i == 1 {
			return false
		}
		rest = rest[i:]
	}
	if rest == "Z" {
		return true
	}
	return len(rest) == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':' &&
		isDigits(rest[1:3]) && isDigits(rest[4:]) && rest[1:3] <= "23" && rest[4:] <= "59"
}

// listOf reads a JSON array, each item with elem under path[i]. An empty
// array stays an empty list.
func listOf[T any](elem reader[T]) reader[[]T] {
	return func(dst *[]T, d *decoder, path string, raw json.RawMessage) {
		var items []json.RawMessage
		if kindOf(raw) != '[' || json.Unmarshal(raw, &items) != nil {
			d.fail(path, "must be a list")
			return
		}
		out := make([]T, len(items))
		for i, item := range items {
			at := path + "[" + strconv.Itoa(i) + "]"
			if isNull(item) {
				d.fail(at, "must not be null")
				continue
			}
			elem(&out[i], d, at, item)
		}
		*dst = out
	}
}

// mapOf reads a JSON object of values, each with elem under path.key. An
// empty object stays an empty map.
func mapOf[T any](elem reader[T]) reader[map[string]T] {
	return func(dst *map[string]T, d *decoder, path string, raw json.RawMessage) {
		var entries map[string]json.RawMessage
		if kindOf(raw) != '{' || json.Unmarshal(raw, &entries) != nil {
			d.fail(path, "must be a map")
			return
		}
		keys := make([]string, 0, len(entries))
		for k := range entries {
			keys = append(keys, k)
		}
		sort.Strings(keys)
		out := make(map[string]T, len(entries))
		for _, k := range keys {
			at := join(path, k)
			if isNull(entries[k]) {
				d.fail(at, "must not be null")
				continue
			}
			var v T
			elem(&v, d, at, entries[k])
			out[k] = v
		}
		*dst = out
	}
}

// optional reads a value held by pointer.
func optional[T any](read reader[T]) reader[*T] {
	return func(dst **T, d *decoder, path string, raw json.RawMessage) {
		v := new(T)
		read(v, d, path, raw)
		*dst = v
	}
}

// object is one JSON object being read into a model.
type object struct {
	d      *decoder
	path   string
	raw    map[string]json.RawMessage
	hidden map[string]int // keys left to a model that declares them again
}

// readObject opens the JSON object at path, or reports that there is none.
func readObject(d *decoder, path string, raw json.RawMessage) (*object, bool) {
	o := &object{d: d, path: path}
	if kindOf(raw) != '{' || json.Unmarshal(raw, &o.raw) != nil {
		d.fail(path, "must be an object")
		return nil, false
	}
	return o, true
}

// field reads key into dst with read when it is present, and reports
// whether it is; a missing required field and a null are issues.
func field[T any](o *object, key string, dst *T, read reader[T], required bool) bool {
	at := join(o.path, key)
	v, ok := o.raw[key]
	if !ok {
		if required {
			o.d.fail(at, "is required")
		}
		return false
	}
	if isNull(v) {
		o.d.fail(at, "must not be null")
		return true
	}
	read(dst, o.d, at, v)
	return true
}

// fieldOr reads key into dst, or its default (JSON text) when it is absent.
// A null is refused like any other, not replaced by the default.
func fieldOr[T any](o *object, key string, dst *T, read reader[T], def string) {
	if !field(o, key, dst, read, false) {
		read(dst, o.d, join(o.path, key), json.RawMessage(def))
	}
}
)go";

// What the decoder gains when a model declares a key again that a model it
// extends declares too: the ancestors leave such a key to it.
constexpr std::string_view kHiddenCheckAfter =
    "func field[T any](o *object, key string, dst *T, read reader[T], required bool) bool {\n";
constexpr std::string_view kHiddenCheck = R"go(	// A hidden key is left to the model that declares it again; reported
	// as read, it gets no default here either.
	if o.hidden[key] > 0 {
		return true
	}
)go";
constexpr std::string_view kHideBefore = "// field reads key into dst";
constexpr std::string_view kHide = R"go(// hide leaves keys to the model being read, which declares them again,
// while the models it extends read their fields; show ends that.
func (o *object) hide(keys ...string) {
	if o.hidden == nil {
		o.hidden = map[string]int{}
	}
	for _, k := range keys {
		o.hidden[k]++
	}
}

func (o *object) show(keys ...string) {
	for _, k := range keys {
		o.hidden[k]--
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

// UnmarshalJSON reads a "YYYY-MM-DD" text, a day of the real calendar.
func (d *{0}) UnmarshalJSON(data []byte) error {{
	return decode[{0}](d, data, readDate)
}}

func readDate(dst *{0}, d *decoder, path string, raw json.RawMessage) {{
	if s, ok := text(raw); ok && isDate(s) {{
		if t, err := time.Parse("2006-01-02", s); err == nil {{
			dst.Time = t
			return
		}}
	}}
	d.fail(path, "must be a date (YYYY-MM-DD)")
}}
)go";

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
        w.Write(fmt::format(fmt::runtime(kDate), types.DateType()));
    }
    for (const auto& e : contract.Enums) writeEnumDecoder(w, e, types.Names());
    for (std::size_t i = 0; i < contract.Models.size(); ++i) writeModelDecoder(w, in, i, contract.Models[i], types);

    codegen::ImportManager imports;
    for (const char* pkg : {"bytes", "encoding/json", "sort", "strconv", "strings", "time"})
        imports.Add(pkg, codegen::GroupStdlib);
    return goFileHead("models", imports) + w.Bytes();
}

}  // namespace zarn::go
