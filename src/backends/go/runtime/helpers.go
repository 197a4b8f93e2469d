// Runtime support of the generated Go tree, written verbatim below the
// file's banner, package clause and imports (what precedes the first line
// after the import block is not copied).
package routes

import (
	"encoding/json"
	"errors"
	"io"
	"log"
	"mime"
	"net/http"
	"net/url"
	"sort"
	"strings"

	"github.com/go-chi/chi/v5"
)

// writeJSON writes v as JSON with the given HTTP status code.
func writeJSON(w http.ResponseWriter, status int, v interface{}) {
	w.Header().Set("Content-Type", "application/json")
	w.WriteHeader(status)
	if v != nil {
		json.NewEncoder(w).Encode(v) //nolint:errcheck
	}
}

// errUnsupportedMedia is a body sent as something other than application/json.
var errUnsupportedMedia = errors.New("unsupported media type")

// readJSON reads the request body into v. It must be sent as
// application/json and be one JSON document; v's decoding then lists every
// way it does not fit the contract.
func readJSON(r *http.Request, v interface{}) error {
	media, _, err := mime.ParseMediaType(r.Header.Get("Content-Type"))
	if err != nil || media != "application/json" {
		return errUnsupportedMedia
	}
	data, err := io.ReadAll(r.Body)
	if err != nil {
		return &requestError{details: []map[string]string{detail("", "could not be read")}}
	}
	if !json.Valid(data) {
		return &requestError{details: []map[string]string{detail("", "must be one JSON document")}}
	}
	return json.Unmarshal(data, v)
}

// writeError answers a failed service call. A service chooses the status by
// returning an error that has a StatusCode() int method (anywhere in its
// chain, see errors.As) with a status from 400 to 599; that error's message
// becomes the answer's "error". Any other error is logged here and answers
// 500 {"error": "internal server error"}: its text stays on the server.
func writeError(w http.ResponseWriter, r *http.Request, err error) {
	var coded interface{ StatusCode() int }
	if errors.As(err, &coded) && coded.StatusCode() >= 400 && coded.StatusCode() <= 599 {
		message := err.Error()
		if e, ok := coded.(error); ok {
			message = e.Error()
		}
		writeJSON(w, coded.StatusCode(), map[string]interface{}{"error": message})
		return
	}
	log.Printf("%s %s: %v", r.Method, r.URL.EscapedPath(), err)
	writeJSON(w, http.StatusInternalServerError, map[string]interface{}{"error": "internal server error"})
}

// writeInvalid answers a body or query that does not fit the contract: 400
// with every reason, each {"path", "message"}, naming the wire path of the
// value but never repeating it; a body that is not JSON answers 415.
func writeInvalid(w http.ResponseWriter, err error) {
	if errors.Is(err, errUnsupportedMedia) {
		writeJSON(w, http.StatusUnsupportedMediaType, map[string]interface{}{"error": "unsupported media type"})
		return
	}
	details := []map[string]string{detail("", "does not fit the contract")}
	var invalid interface{ ValidationDetails() []map[string]string }
	if errors.As(err, &invalid) && len(invalid.ValidationDetails()) > 0 {
		details = invalid.ValidationDetails()
	}
	writeJSON(w, http.StatusBadRequest, map[string]interface{}{"error": "Validation failed", "details": details})
}

func detail(path, message string) map[string]string {
	return map[string]string{"path": path, "message": message}
}

// requestError lists what is wrong with a request before its model reads it.
type requestError struct {
	details []map[string]string
}

func (e *requestError) Error() string {
	parts := make([]string, 0, len(e.details))
	for _, d := range e.details {
		parts = append(parts, d["path"]+": "+d["message"])
	}
	return strings.Join(parts, "; ")
}

// ValidationDetails lists the reasons as {"path", "message"} objects.
func (e *requestError) ValidationDetails() []map[string]string { return e.details }

// routeEscaped makes the router match the path as it was sent, still
// percent-encoded, so that an encoded "/" stays inside its parameter;
// pathParam then decodes each parameter exactly once.
func routeEscaped(next http.Handler) http.Handler {
	return http.HandlerFunc(func(w http.ResponseWriter, r *http.Request) {
		if rctx := chi.RouteContext(r.Context()); rctx != nil && rctx.RoutePath == "" {
			rctx.RoutePath = r.URL.EscapedPath()
		}
		next.ServeHTTP(w, r)
	})
}

// pathParam is a path parameter as the service reads it: percent-decoded once.
func pathParam(r *http.Request, key string) string {
	raw := chi.URLParam(r, key)
	if s, err := url.PathUnescape(raw); err == nil {
		return s
	}
	return raw
}

// notFound answers a path no action serves.
func notFound(w http.ResponseWriter, _ *http.Request) {
	writeJSON(w, http.StatusNotFound, map[string]interface{}{"error": "not found"})
}

// methodNotAllowed answers a known path asked with another method: 405 with
// the methods it serves in Allow. A method the router does not know comes
// here too, whatever the path: a path no method serves is 404.
func methodNotAllowed(routes chi.Routes) http.HandlerFunc {
	return func(w http.ResponseWriter, r *http.Request) {
		path := r.URL.EscapedPath()
		var allow []string
		for _, m := range []string{"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"} {
			if routes.Match(chi.NewRouteContext(), m, path) {
				allow = append(allow, m)
			}
		}
		if len(allow) == 0 {
			notFound(w, r)
			return
		}
		w.Header().Set("Allow", strings.Join(allow, ", "))
		writeJSON(w, http.StatusMethodNotAllowed, map[string]interface{}{"error": "method not allowed"})
	}
}

// How a query parameter's text becomes JSON.
const (
	queryText   = iota // a JSON string
	queryNumber        // a JSON number
	queryBool          // true or false
	queryJSON          // JSON text as sent (maps and models)
)

// queryField describes one field of a query model: how its text reads, and
// what it must be when it does not.
type queryField struct {
	kind    int
	list    bool
	message string
}

// readQuery reads the query string into v, a query model: each known
// parameter becomes the JSON value of its field (a list field takes every
// repetition of its key, any other field only one), and the model then
// decodes that object exactly as it would a body, with its required fields,
// defaults and enum values. Unknown parameters are ignored; every problem is
// reported at once, under the parameter's name.
func readQuery(r *http.Request, v interface{}, fields map[string]queryField) error {
	values := r.URL.Query()
	keys := make([]string, 0, len(values))
	for key := range values {
		keys = append(keys, key)
	}
	sort.Strings(keys)
	obj := make(map[string]json.RawMessage)
	var details []map[string]string
	bad := map[string]bool{}
	for _, key := range keys {
		f, known := fields[key]
		texts := values[key]
		if !known || len(texts) == 0 {
			continue
		}
		if !f.list && len(texts) > 1 {
			details = append(details, detail(key, "must be given once"))
			bad[key] = true
			continue
		}
		items := make([]json.RawMessage, 0, len(texts))
		for _, text := range texts {
			item, ok := queryValue(f.kind, text)
			if !ok {
				break
			}
			items = append(items, item)
		}
		if len(items) != len(texts) {
			details = append(details, detail(key, f.message))
			bad[key] = true
			continue
		}
		if f.list {
			obj[key], _ = json.Marshal(items)
		} else {
			obj[key] = items[0]
		}
	}
	data, err := json.Marshal(obj)
	if err != nil {
		return err
	}
	err = json.Unmarshal(data, v)
	var invalid interface{ ValidationDetails() []map[string]string }
	if errors.As(err, &invalid) {
		// A parameter that did not read as its type is reported once.
		for _, d := range invalid.ValidationDetails() {
			if !bad[strings.SplitN(strings.SplitN(d["path"], ".", 2)[0], "[", 2)[0]] {
				details = append(details, d)
			}
		}
	} else if err != nil {
		return err
	}
	if len(details) > 0 {
		return &requestError{details: details}
	}
	return nil
}

// queryValue renders one parameter's text as JSON, or fails. A number must
// be a JSON number (no NaN, no Infinity, not empty); a bool is true or false.
func queryValue(kind int, text string) (json.RawMessage, bool) {
	switch kind {
	case queryNumber:
		if text == "" || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9')) || !json.Valid([]byte(text)) {
			return nil, false
		}
		return json.RawMessage(text), true
	case queryBool:
		if text != "true" && text != "false" {
			return nil, false
		}
		return json.RawMessage(text), true
	case queryJSON:
		if !json.Valid([]byte(text)) {
			return nil, false
		}
		return json.RawMessage(text), true
	}
	data, err := json.Marshal(text)
	return data, err == nil
}
