// internal/routes/routes.go (SetupRoutes and the helpers every handler
// uses) and internal/routes/<module>.go (one module's routes and handlers).
#include <unordered_set>

#include "backends/go/go.h"
#include "emitter/path_template.h"
#include "emitter/text.h"

namespace zarn::go {
namespace {

// The helpers after readJSON: answering failures the way every zarn server
// does, and reading a query string into its model.
constexpr std::string_view kHelpers = R"go(
// writeError answers a failed service call. A service chooses the status by
// returning an error that has a StatusCode() int method (anywhere in its
// chain, see errors.As) with a status from 400 to 599; its message becomes
// the answer's "error". Any other error answers 500.
func writeError(w http.ResponseWriter, err error) {
	status := http.StatusInternalServerError
	var coded interface{ StatusCode() int }
	if errors.As(err, &coded) && coded.StatusCode() >= 400 && coded.StatusCode() <= 599 {
		status = coded.StatusCode()
	}
	writeJSON(w, status, map[string]interface{}{"error": err.Error()})
}

// writeInvalid answers a body or query that does not fit the contract: 400
// with the reasons, which name fields but never repeat the values received.
func writeInvalid(w http.ResponseWriter, err error) {
	details := []string{"the request body is not valid JSON"}
	var invalid interface{ ValidationDetails() []string }
	if errors.As(err, &invalid) && len(invalid.ValidationDetails()) > 0 {
		details = invalid.ValidationDetails()
	}
	writeJSON(w, http.StatusBadRequest, map[string]interface{}{"error": "Validation failed", "details": details})
}

// How a query parameter's text becomes JSON.
const (
	queryText   = iota // a JSON string
	queryNumber        // a JSON number
	queryBool          // true or false
	queryJSON          // JSON text as sent (maps and models)
)

// queryField describes one field of a query model.
type queryField struct {
	kind int
	list bool
}

// queryError lists the query parameters whose text does not read as their type.
type queryError struct {
	details []string
}

func (e *queryError) Error() string { return strings.Join(e.details, "; ") }

// ValidationDetails lists the parameters that do not read as their type.
func (e *queryError) ValidationDetails() []string { return e.details }

// readQuery reads the query string into v, a query model: each known
// parameter becomes the JSON value of its field (a list field takes every
// repetition of its key), and the model then decodes that object exactly as
// it would a body, with its required fields, defaults and enum values.
func readQuery(r *http.Request, v interface{}, fields map[string]queryField) error {
	obj := make(map[string]json.RawMessage)
	var details []string
	for key, values := range r.URL.Query() {
		f, known := fields[key]
		if !known || len(values) == 0 {
			continue
		}
		items := make([]json.RawMessage, 0, len(values))
		for _, text := range values {
			item, ok := queryValue(f.kind, text)
			if !ok {
				details = append(details, key+": is not valid")
				break
			}
			items = append(items, item)
		}
		if len(items) != len(values) {
			continue
		}
		if f.list {
			obj[key], _ = json.Marshal(items)
		} else {
			obj[key] = items[len(items)-1]
		}
	}
	if len(details) > 0 {
		sort.Strings(details)
		return &queryError{details: details}
	}
	data, err := json.Marshal(obj)
	if err != nil {
		return err
	}
	return json.Unmarshal(data, v)
}

// queryValue renders one parameter's text as JSON, or fails.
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

// Turns the contract's method into the name of chi's router method, ignoring case: "post" and
// "POST" both give `Post`. The result is written straight after `r.` in the setup function.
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
    // Raises the first letter by ASCII arithmetic, which holds for a to z, and the text was
    // lowered just before. The check for empty keeps the index valid.
    if (!other.empty()) other[0] = static_cast<char>(other[0] - 'a' + 'A');
    return other;
}

// Names the Go constant that tells queryValue how to read one text. It describes a single element:
// whether the field is a list is a separate flag in the table, so an int and a list of ints both
// give `queryNumber`.
std::string queryKind(const ast::Field& f, const GoTypes& types) {
    std::string_view t = f.Type;
    // Tested first because a map's Type alone would not show that it is a map: a map of int has to
    // arrive as JSON text, not as a number.
    if (f.IsMap || types.IsModel(t)) return "queryJSON";
    if (t == "int" || t == "float") return "queryNumber";
    if (t == "bool") return "queryBool";
    // What is left travels as a JSON string, enums and dates included. Whether the text is an
    // allowed value is decided later, when the model decodes the object.
    return "queryText";
}

// queryModels are the models requests read from the query string (a query,
// or the input of a GET), each once, in the order the contract first uses
// them.
std::vector<std::string_view> queryModels(const ast::AST& contract) {
    // The views point into the contract's own strings, so the contract has to outlive the returned
    // list.
    std::vector<std::string_view> out;
    std::unordered_set<std::string_view> seen;
    for (const auto& m : contract.Modules) {
        for (const auto& a : m.Actions) {
            // Input and query share one `seen` set, so a model used both ways gets one table; a
            // second one would declare the same Go variable twice. If a GET reads Filter as input
            // and Page as query, and a later action queries Filter again, the result is Filter,
            // Page.
            if (!a.Input.empty() && emitter::AsciiUpper(a.Method) == "GET" && seen.insert(a.Input).second)
                out.push_back(a.Input);
            if (!a.Query.empty() && seen.insert(a.Query).second) out.push_back(a.Query);
        }
    }
    return out;
}

// queryFields is the field table readQuery gets for a query model.
std::string queryFields(const emitter::ContractIndex& index, const GoTypes& types, std::string_view model) {
    std::string out = "map[string]queryField{";
    // A name the index does not know as a model yields an empty table, and readQuery skips keys
    // that its table does not list.
    if (const ast::Model* m = index.FindModel(model)) {
        bool first = true;
        for (const ast::Field* field : goFields(index, *m)) {
            const ast::Field& f = *field;
            if (!first) out += ", ";
            first = false;
            // The key is the contract's field name, since that is what the query string carries. A
            // list of ints named `ids` gives `"ids": {queryNumber, true}`, matching the order
            // kind, list in the queryField struct.
            out += goQuote(f.Name) + ": {" + queryKind(f, types) + ", " +
                   (f.IsArray ? "true" : "false") + "}";
        }
    }
    return out + "}";
}

// routePaths are the chi patterns of an action: the full path with {name}
// parameters, and, for a path ending in "/" below the root, the same path
// without it, so /users answers as well as /users/.
std::vector<std::string> routePaths(const std::string& fullPath) {
    // "/users/" gives two patterns, "/users/" and "/users". "/" gives one, because the size check
    // stops it from being cut down to an empty pattern. A path without a final slash also gives
    // one.
    std::string chi = goChiPattern(fullPath);
    std::vector<std::string> out{chi};
    if (chi.size() > 1 && chi.back() == '/') out.push_back(chi.substr(0, chi.size() - 1));
    return out;
}

// Writes the handlers of one module into `w`. The two flags gather over successive calls of write,
// so one instance must handle all actions of the module before its imports are chosen.
// moduleRoutesFile fills the four references by position, so their order here matters.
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
        // The local is a value, not a pointer, so the decoder gets its address and the service
        // call later passes the same address on.
        w.Writeln("var " + local + " " + types.Elem(model, true));
        // The declaration spells out the type, which is what makes the models import necessary.
        if (types.RefersToModels(model)) usesModels = true;
        std::string call;
        if (fromQuery) {
            // The field tables are package variables (routes.go), each written
            // once however many actions read the model.
            call = "readQuery(r, &" + local + ", " + goQueryTableVar(model) + ")";
        } else {
            call = "readJSON(r, &" + local + ")";
        }
        // The generated return is essential: without it the handler would go on to call the
        // service with a half-filled model after the 400 had been written. An empty body also ends
        // here, since Go's decoder reports EOF for it, and writeInvalid then gives its default
        // reason.
        w.WriteBlock("if err := " + call + "; err != nil {", "}", [&] {
            w.Writeln("writeInvalid(w, err)");
            w.Writeln("return");
        });
        w.BlankLine();
    }

    // Writes one handler as a function that takes the service and returns the http.HandlerFunc.
    // Its body runs in a fixed order: path parameters, input, query, service call, error answer,
    // success answer. Anything that fails to decode therefore stops the request before the service
    // sees it.
    void write(const ast::Action& a) {
        const std::string handler = goHandlerName(module.Name, a.Name);
        const std::string method = emitter::AsciiUpper(a.Method);
        // The prefix is included so that its parameters are read and passed on as well;
        // moduleRoutesFile registers the route under the same joined path.
        const std::string fullPath = module.Prefix + a.Path;
        if (!a.Description.empty())
            w.Writeln("// " + handler + " \xE2\x80\x94 " + goComment(a.Description));
        else
            w.Writeln("// " + handler + " handles " + method + " " + goComment(fullPath) + " requests.");
        w.Writeln("func " + handler + "(svc interfaces." + goServiceType(module.Name) + ") http.HandlerFunc {");
        w.Indent();
        w.Writeln("return func(w http.ResponseWriter, r *http.Request) {");
        w.Indent();

        std::vector<GoParam> params = goPathParams(fullPath);
        // Key is the name looked up in the chi pattern and Var the Go variable that holds it. They
        // are kept apart because a contract name need not be usable as a Go identifier.
        for (const GoParam& p : params) w.Writeln(p.Var + " := chi.URLParam(r, " + goQuote(p.Key) + ")");
        if (!params.empty()) w.BlankLine();

        // A GET request carries no body: the client sends its input in the
        // query string.
        if (!a.Input.empty()) readInto("req", a.Input, method == "GET");
        if (!a.Query.empty()) readInto("query", a.Query, true);

        // The order must match the service interface: context, path parameters, input, query. With
        // one path parameter `id` and a query the arguments read `r.Context(), id, &query`.
        std::string args = "r.Context()";
        for (const GoParam& p : params) args += ", " + p.Var;
        if (!a.Input.empty()) args += ", &req";
        if (!a.Query.empty()) args += ", &query";
        const std::string call = "svc." + goPascal(a.Name) + "(" + args + ")";
        // An action without output has a method that returns just an error, so `resp` must not be
        // declared; Go would reject the assignment.
        w.Writeln(a.Output.empty() ? "err := " + call : "resp, err := " + call);
        w.WriteBlock("if err != nil {", "}", [&] {
            w.Writeln("writeError(w, err)");
            w.Writeln("return");
        });
        w.BlankLine();

        if (!a.Output.empty()) {
            if (a.OutputArray) {
                // An empty list answers [], not null.
                if (types.RefersToModels(a.Output)) usesModels = true;
                // The flags are raised inside the list branch because the empty slice literal
                // names the element type. A single result gets its type from `resp, err :=`, names
                // no package and needs no import.
                if (a.Output == "datetime") usesTime = true;
                w.WriteBlock("if resp == nil {", "}",
                             [&] { w.Writeln("resp = []" + types.Elem(a.Output, true) + "{}"); });
            }
            // POST answers 201 and the other methods 200. A DELETE that has an output also comes
            // through here and answers 200 with a body; 204 is kept for the one without output.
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

// Builds routes.go in three steps: check that the generated names do not collide, write
// SetupRoutes with the shared helpers and query tables, then put the head with the imports in
// front. A collision returns its error before any text is written.
Result<std::string> routesSetupFile(const emitter::ContractIndex& index, const GoTypes& types) {
    const ast::AST& contract = index.Contract();
    // Module and handler names share package-wide scopes; the query field
    // tables share the handlers'.
    NameClaims services;
    // File names are claimed apart from service types, since two modules could differ as Go types
    // and still map to the same file, where one would overwrite the other.
    NameClaims files;
    NameClaims handlers;
    for (const auto& m : contract.Modules) {
        if (auto st = services.Claim(goServiceType(m.Name), "module " + m.Name); !st.ok()) return st.error();
        if (auto st = files.Claim(goFileBase(m.Name) + ".go", "module " + m.Name); !st.ok()) return st.error();
        for (const auto& a : m.Actions) {
            if (auto st = handlers.Claim(goHandlerName(m.Name, a.Name), "action " + m.Name + "." + a.Name); !st.ok())
                return st.error();
        }
    }
    const std::vector<std::string_view> queried = queryModels(contract);
    for (std::string_view model : queried) {
        // The tables are package variables beside the handler functions, so they are claimed in
        // the same set. A clash is then reported here instead of by the Go compiler.
        if (auto st = handlers.Claim(goQueryTableVar(model), "the query fields of " + std::string(model)); !st.ok())
            return st.error();
    }

    // With no modules this is empty and the signature reads `(r chi.Router, )`. Go accepts a
    // trailing comma in parameter lists, so that still compiles.
    std::string params = emitter::Join(contract.Modules, ", ", [](const ast::Module& m) {
        return goServiceVar(m.Name) + " interfaces." + goServiceType(m.Name);
    });
    codegen::Writer w("\t");
    w.Writeln("// SetupRoutes registers all module routes with the given Chi router.");
    w.WriteBlock("func SetupRoutes(r chi.Router, " + params + ") {", "}", [&] {
        for (const auto& m : contract.Modules) w.Writeln(goSetupFunc(m.Name) + "(r, " + goServiceVar(m.Name) + ")");
    });
    w.BlankLine();
    w.Writeln("// writeJSON writes v as JSON with the given HTTP status code.");
    w.WriteBlock("func writeJSON(w http.ResponseWriter, status int, v interface{}) {", "}", [&] {
        // The header has to be set before WriteHeader, because net/http ignores header changes
        // made after the status has gone out. For the same reason an encoding error cannot alter
        // the answer any more, and the generated code drops it.
        w.Writeln("w.Header().Set(\"Content-Type\", \"application/json\")");
        w.Writeln("w.WriteHeader(status)");
        w.WriteBlock("if v != nil {", "}", [&] { w.Writeln("json.NewEncoder(w).Encode(v) //nolint:errcheck"); });
    });
    w.BlankLine();
    w.Writeln("// readJSON decodes the request body into v.");
    w.WriteBlock("func readJSON(r *http.Request, v interface{}) error {", "}",
                 [&] { w.Writeln("return json.NewDecoder(r.Body).Decode(v)"); });
    // The raw string opens with a line break, which separates it from readJSON, so no BlankLine is
    // needed before it.
    w.Write(kHelpers);
    for (std::string_view model : queried) {
        w.BlankLine();
        const std::string var = goQueryTableVar(model);
        w.Writeln("// " + var + " lists the query fields of " + goComment(goTypeName(model)) + ", for readQuery.");
        w.Writeln("var " + var + " = " + queryFields(index, types, model));
    }

    codegen::ImportManager imports;
    // Fixed rather than computed: the helpers are written for any contract, and they use each of
    // these packages. Dropping a helper may leave an import unused, which Go treats as an error.
    for (const char* pkg : {"encoding/json", "errors", "net/http", "sort", "strings"})
        imports.Add(pkg, codegen::GroupStdlib);
    imports.Add(std::string(kChiPath), codegen::GroupExternal);
    // Service interfaces appear in this file just as parameters of SetupRoutes, so an empty
    // contract must not import them.
    if (!contract.Modules.empty()) imports.Add(goLocalImport("interfaces"), codegen::GroupLocal);
    return goFileHead("routes", imports) + w.Bytes();
}

// Writes one module's setup function and then its handlers. The imports are chosen last, since the
// HandlerWriter's flags are complete only after the final action.
Result<std::string> moduleRoutesFile(const emitter::ContractIndex& index, const GoTypes& types,
                                     const ast::Module& module) {
    // Two action names can differ in the contract and become the same Go name, which would give
    // the service interface a duplicate method. The claim turns that into an error that names the
    // action.
    NameClaims methods;
    for (const auto& a : module.Actions) {
        if (auto st = methods.Claim(goPascal(a.Name), "action " + a.Name); !st.ok()) return st.error();
    }

    const std::string setup = goSetupFunc(module.Name);
    const std::string var = goServiceVar(module.Name);
    codegen::Writer w("\t");
    w.Writeln("// " + setup + " registers the " + goComment(module.Name) + " module routes.");
    w.WriteBlock("func " + setup + "(r chi.Router, " + var + " interfaces." + goServiceType(module.Name) + ") {",
                 "}", [&] {
                     for (const auto& a : module.Actions) {
                         // Each pattern gets a registration line of its own with the same handler.
                         // A POST on "/users/" is registered as `r.Post` for "/users/" and again
                         // for "/users".
                         for (const std::string& path : routePaths(module.Prefix + a.Path)) {
                             w.Writeln("r." + registerMethod(a.Method) + "(" + goQuote(path) + ", " +
                                       goHandlerName(module.Name, a.Name) + "(" + var + "))");
                         }
                     }
                 });
    HandlerWriter handlers{index, types, module, w};
    for (const auto& a : module.Actions) {
        w.BlankLine();
        handlers.write(a);
    }

    codegen::ImportManager imports;
    // A module without actions has an empty setup function, which mentions chi and the service
    // interface but nothing from net/http.
    if (!module.Actions.empty()) imports.Add("net/http", codegen::GroupStdlib);
    if (handlers.usesTime) imports.Add("time", codegen::GroupStdlib);
    imports.Add(std::string(kChiPath), codegen::GroupExternal);
    imports.Add(goLocalImport("interfaces"), codegen::GroupLocal);
    if (handlers.usesModels) imports.Add(goLocalImport("models"), codegen::GroupLocal);
    return goFileHead("routes", imports) + w.Bytes();
}

}  // namespace zarn::go
