// internal/routes/routes.go (SetupRoutes and the helpers every handler
// uses) and internal/routes/<module>.go (one module's routes and handlers).
#include <unordered_set>

#include "backends/go/go.h"
#include "emitter/path_template.h"
#include "emitter/text.h"

namespace zarn::go {
namespace {

// The helpers every handler uses: reading a request, answering failures the
// way every zarn server does, routing on the escaped path, and reading a
// query string into its model.
constexpr std::string_view kHelpers = R"go(// writeJSON writes v as JSON with the given HTTP status code.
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
)go";

// The hooks of the actions that name middleware.
constexpr std::string_view kGuard = R"go(
// hook is one middleware an action names: its contract name and its handler.
type hook struct {
	name string
	wrap func(http.Handler) http.Handler
}

// guard wraps h in the hooks an action names, the first named outermost, so
// that they run in the contract's order and before the handler reads the
// request; each may answer the request itself instead of passing it on. A
// hook that gives no handler back fails, naming it.
func guard(h http.Handler, hooks ...hook) (http.Handler, error) {
	for i := len(hooks) - 1; i >= 0; i-- {
		if h = hooks[i].wrap(h); h == nil {
			return nil, fmt.Errorf("middleware %s gave no handler", hooks[i].name)
		}
	}
	return h, nil
}
)go";

std::string registerMethod(std::string_view method) {
    std::string m = emitter::AsciiUpper(method);
    if (m == "GET") return "Get";
    if (m == "POST") return "Post";
    if (m == "PUT") return "Put";
    if (m == "PATCH") return "Patch";
    if (m == "DELETE") return "Delete";
    // Not reached: the contract admits the five above. chi names its other
    // methods the same way (Head, Options).
    std::string other = emitter::AsciiLower(m);
    if (!other.empty()) other[0] = static_cast<char>(other[0] - 'a' + 'A');
    return other;
}

std::string queryKind(const ast::Field& f, const GoTypes& types) {
    std::string_view t = f.Type;
    if (f.IsMap || types.IsModel(t)) return "queryJSON";
    if (t == "int" || t == "float") return "queryNumber";
    if (t == "bool") return "queryBool";
    return "queryText";
}

// queryMessage is what a parameter must be when its text does not read as
// its field's type.
std::string queryMessage(const ast::Field& f, const GoTypes& types) {
    std::string_view t = f.Type;
    if (f.IsMap) return "must be a map, as JSON text";
    if (types.IsModel(t)) return "must be an object, as JSON text";
    if (t == "int") return "must be an int";
    if (t == "float") return "must be a float";
    if (t == "bool") return "must be a bool (true or false)";
    return "must be a string";
}

// queryFields is the field table readQuery gets for a query model.
std::string queryFields(const emitter::ContractIndex& index, const GoTypes& types, std::string_view model) {
    std::string out = "map[string]queryField{";
    if (const ast::Model* m = index.FindModel(model)) {
        bool first = true;
        for (const ast::Field* field : goFields(index, *m)) {
            const ast::Field& f = *field;
            if (!first) out += ", ";
            first = false;
            out += goQuote(f.Name) + ": {" + queryKind(f, types) + ", " + (f.IsArray ? "true" : "false") + ", " +
                   goQuote(queryMessage(f, types)) + "}";
        }
    }
    return out + "}";
}

// routePaths are the chi patterns of an action: the full path with {name}
// parameters, and, for a path ending in "/" below the root, the same path
// without it, so /users answers as well as /users/.
std::vector<std::string> routePaths(const std::string& chi) {
    std::vector<std::string> out{chi};
    if (chi.size() > 1 && chi.back() == '/') out.push_back(chi.substr(0, chi.size() - 1));
    return out;
}

struct HandlerWriter {
    const emitter::ContractIndex& index;
    const GoTypes& types;
    const ast::Module& module;
    codegen::Writer& w;
    bool usesModels = false;
    bool usesTime = false;

    // readInto decodes the request into a local (req or query) and answers 400
    // when it does not fit.
    void readInto(const std::string& local, const std::string& model, bool fromQuery) {
        w.Writeln("var " + local + " " + types.Elem(model, true));
        if (types.RefersToModels(model)) usesModels = true;
        std::string call;
        if (fromQuery) {
            // The field tables are package variables (routes.go), each written
            // once however many actions read the model.
            call = "readQuery(r, &" + local + ", " + types.Names().QueryTable(model) + ")";
        } else {
            call = "readJSON(r, &" + local + ")";
        }
        w.WriteBlock("if err := " + call + "; err != nil {", "}", [&] {
            w.Writeln("writeInvalid(w, err)");
            w.Writeln("return");
        });
        w.BlankLine();
    }

    void write(const ast::Action& a, const GoActionNames& names) {
        const std::string& handler = names.Handler;
        const std::string method = emitter::AsciiUpper(a.Method);
        const std::string fullPath = module.Prefix + a.Path;
        if (!a.Description.empty())
            w.Writeln("// " + handler + " \xE2\x80\x94 " + goComment(a.Description));
        else
            w.Writeln("// " + handler + " handles " + method + " " + goComment(fullPath) + " requests.");
        w.Writeln("func " + handler + "(svc interfaces." + types.Names().Module(module).Service +
                  ") http.HandlerFunc {");
        w.Indent();
        w.Writeln("return func(w http.ResponseWriter, r *http.Request) {");
        w.Indent();

        const std::vector<GoParam>& params = names.Params;
        for (const GoParam& p : params) w.Writeln(p.Var + " := pathParam(r, " + goQuote(p.Key) + ")");
        if (!params.empty()) w.BlankLine();

        // A GET request carries no body: the client sends its input in the
        // query string.
        if (!a.Input.empty()) readInto("req", a.Input, method == "GET");
        if (!a.Query.empty()) readInto("query", a.Query, true);

        std::string args = "r.Context()";
        for (const GoParam& p : params) args += ", " + p.Var;
        if (!a.Input.empty()) args += ", &req";
        if (!a.Query.empty()) args += ", &query";
        const std::string call = "svc." + names.Method + "(" + args + ")";
        w.Writeln(a.Output.empty() ? "err := " + call : "resp, err := " + call);
        w.WriteBlock("if err != nil {", "}", [&] {
            w.Writeln("writeError(w, r, err)");
            w.Writeln("return");
        });
        w.BlankLine();

        if (!a.Output.empty()) {
            if (a.OutputArray) {
                // An empty list answers [], not null.
                if (types.RefersToModels(a.Output)) usesModels = true;
                if (a.Output == "datetime") usesTime = true;
                w.WriteBlock("if resp == nil {", "}",
                             [&] { w.Writeln("resp = []" + types.Elem(a.Output, true) + "{}"); });
            }
            w.Writeln(std::string("writeJSON(w, ") +
                      (method == "POST" ? "http.StatusCreated" : "http.StatusOK") + ", resp)");
        } else if (method == "DELETE") {
            w.Writeln("w.WriteHeader(http.StatusNoContent)");
        } else {
            // No output: the status alone, with an empty body.
            w.Writeln(method == "POST" ? "w.WriteHeader(http.StatusCreated)" : "w.WriteHeader(http.StatusOK)");
        }
        w.Dedent();
        w.Writeln("}");
        w.Dedent();
        w.Writeln("}");
    }
};

}  // namespace

std::string routesSetupFile(const emitter::ContractIndex& index, const GoTypes& types,
                            const std::string& openAPIPath) {
    const ast::AST& contract = index.Contract();
    const GoNames& names = types.Names();
    const std::vector<std::string>& hooks = names.Middleware();
    std::string params = emitter::Join(contract.Modules, ", ", [&](const ast::Module& m) {
        return names.Module(m).Var + " interfaces." + names.Module(m).Service;
    });
    if (!hooks.empty()) params += std::string(params.empty() ? "" : ", ") + "hooks middleware.Hooks";
    codegen::Writer w("\t");
    w.Writeln("// SetupRoutes registers all module routes with the given Chi router, with");
    w.Writeln("// JSON answers for unknown paths (404) and methods (405, with Allow).");
    if (!openAPIPath.empty())
        w.Writeln("// GET " + goComment(openAPIPath) + " answers the contract's OpenAPI document, behind no hook.");
    if (!hooks.empty()) {
        w.Writeln("// hooks supplies the middleware the actions name; without it nothing is");
        w.Writeln("// registered and the error names the middleware.");
    }
    w.WriteBlock("func SetupRoutes(r chi.Router" + std::string(params.empty() ? "" : ", ") + params + ")" +
                     (hooks.empty() ? "" : " error") + " {",
                 "}", [&] {
                     if (!hooks.empty()) {
                         w.WriteBlock("if hooks == nil {", "}", [&] {
                             w.Writeln("return errors.New(" +
                                       goQuote("no middleware hooks: the contract's actions name " +
                                               emitter::Join(hooks, ", ", [](const std::string& h) { return h; })) +
                                       ")");
                         });
                     }
                     w.Writeln("r.Use(routeEscaped)");
                     w.Writeln("r.NotFound(notFound)");
                     w.Writeln("r.MethodNotAllowed(methodNotAllowed(r))");
                     for (const auto& m : contract.Modules) {
                         const std::string call = names.Module(m).Setup + "(r, " + names.Module(m).Var +
                                                  (goModuleUsesHooks(m) ? ", hooks)" : ")");
                         if (goModuleUsesHooks(m)) {
                             w.WriteBlock("if err := " + call + "; err != nil {", "}",
                                          [&] { w.Writeln("return err"); });
                         } else {
                             w.Writeln(call);
                         }
                     }
                     // Last, so that the document wins over the alias without its
                     // "/" of an action at openAPIPath + "/".
                     if (!openAPIPath.empty()) w.Writeln("r.Get(" + goQuote(openAPIPath) + ", serveOpenAPI)");
                     if (!hooks.empty()) w.Writeln("return nil");
                 });
    w.BlankLine();
    w.Write(kHelpers);
    if (!hooks.empty()) w.Write(kGuard);
    if (!openAPIPath.empty()) {
        w.BlankLine();
        w.Writeln("// openAPIDocument is the contract's OpenAPI document: openapi.json beside");
        w.Writeln("// this file, as `zarn openapi` writes it, embedded when the server is built.");
        w.Writeln("//");
        w.Writeln("//go:embed openapi.json");
        w.Writeln("var openAPIDocument []byte");
        w.BlankLine();
        w.Writeln("// serveOpenAPI answers GET " + goComment(openAPIPath) + " with the contract's OpenAPI document.");
        w.WriteBlock("func serveOpenAPI(w http.ResponseWriter, _ *http.Request) {", "}", [&] {
            w.Writeln("w.Header().Set(\"Content-Type\", \"application/json\")");
            w.Writeln("w.WriteHeader(http.StatusOK)");
            w.Writeln("w.Write(openAPIDocument) //nolint:errcheck");
        });
    }
    for (std::string_view model : names.QueryModels()) {
        w.BlankLine();
        const std::string var = names.QueryTable(model);
        w.Writeln("// " + var + " lists the query fields of " + goComment(names.Type(model)) + ", for readQuery.");
        w.Writeln("var " + var + " = " + queryFields(index, types, model));
    }

    codegen::ImportManager imports;
    for (const char* pkg : {"encoding/json", "errors", "io", "log", "mime", "net/http", "net/url", "sort", "strings"})
        imports.Add(pkg, codegen::GroupStdlib);
    if (!hooks.empty()) imports.Add("fmt", codegen::GroupStdlib);
    imports.Add(std::string(kChiPath), codegen::GroupExternal);
    if (!contract.Modules.empty()) imports.Add(goLocalImport("interfaces"), codegen::GroupLocal);
    if (!hooks.empty()) imports.Add(goLocalImport("middleware"), codegen::GroupLocal);
    std::string head = goFileHead("routes", imports);
    if (!openAPIPath.empty()) {
        // go:embed needs the embed package, imported for its effect only; it
        // sorts first among the standard packages this file always imports.
        const std::string open = "import (\n";
        head.insert(head.find(open) + open.size(), "\t_ \"embed\"\n");
    }
    return head + w.Bytes();
}

std::string moduleRoutesFile(const emitter::ContractIndex& index, const GoTypes& types, const ast::Module& module) {
    const GoModuleNames& names = types.Names().Module(module);
    const std::string& setup = names.Setup;
    const std::string& var = names.Var;
    const bool guarded = goModuleUsesHooks(module);
    codegen::Writer w("\t");
    w.Writeln("// " + setup + " registers the " + goComment(module.Name) + " module routes.");
    if (guarded) w.Writeln("// An action that names middleware runs behind its hooks, in the contract's order.");
    const std::string signature = "func " + setup + "(r chi.Router, " + var + " interfaces." + names.Service +
                                  (guarded ? ", hooks middleware.Hooks) error {" : ") {");
    w.WriteBlock(signature, "}", [&] {
        for (std::size_t i = 0; i < module.Actions.size(); ++i) {
            const ast::Action& a = module.Actions[i];
            const std::string handler = names.Actions[i].Handler + "(" + var + ")";
            const std::vector<std::string> paths = routePaths(names.Actions[i].Pattern);
            if (a.Middleware.empty()) {
                for (const std::string& path : paths)
                    w.Writeln("r." + registerMethod(a.Method) + "(" + goQuote(path) + ", " + handler + ")");
                continue;
            }
            std::string chain;
            for (const std::string& name : a.Middleware)
                chain += ", hook{" + goQuote(name) + ", hooks." + types.Names().Hook(name) + "}";
            w.WriteBlock("{", "}", [&] {
                w.Writeln("h, err := guard(" + handler + chain + ")");
                w.WriteBlock("if err != nil {", "}", [&] { w.Writeln("return err"); });
                for (const std::string& path : paths)
                    w.Writeln("r.Method(" + goQuote(emitter::AsciiUpper(a.Method)) + ", " + goQuote(path) + ", h)");
            });
        }
        if (guarded) w.Writeln("return nil");
    });
    HandlerWriter handlers{index, types, module, w};
    for (std::size_t i = 0; i < module.Actions.size(); ++i) {
        w.BlankLine();
        handlers.write(module.Actions[i], names.Actions[i]);
    }

    codegen::ImportManager imports;
    if (!module.Actions.empty()) imports.Add("net/http", codegen::GroupStdlib);
    if (handlers.usesTime) imports.Add("time", codegen::GroupStdlib);
    imports.Add(std::string(kChiPath), codegen::GroupExternal);
    imports.Add(goLocalImport("interfaces"), codegen::GroupLocal);
    if (guarded) imports.Add(goLocalImport("middleware"), codegen::GroupLocal);
    if (handlers.usesModels) imports.Add(goLocalImport("models"), codegen::GroupLocal);
    return goFileHead("routes", imports) + w.Bytes();
}

}  // namespace zarn::go
