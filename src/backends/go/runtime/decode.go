// Runtime support of the generated Go tree, written verbatim below the
// file's banner, package clause and imports (what precedes the first line
// after the import block is not copied).
// The lines between the zarn:hide markers are written only when a model
// declares a key again that a model it extends declares too.
package models

import (
	"bytes"
	"encoding/json"
	"sort"
	"strconv"
	"strings"
	"time"
)

// issue is one reason a request does not fit the contract: the wire path of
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

// zarn:hide begin
// hide leaves keys to the model being read, which declares them again,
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

// zarn:hide end
// field reads key into dst with read when it is present, and reports
// whether it is; a missing required field and a null are issues.
func field[T any](o *object, key string, dst *T, read reader[T], required bool) bool {
// zarn:hide begin
	// A hidden key is left to the model that declares it again; reported
	// as read, it gets no default here either.
	if o.hidden[key] > 0 {
		return true
	}
// zarn:hide end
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
