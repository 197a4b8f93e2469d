// internal/routes/routes.go (SetupRoutes and the helpers every handler
// uses) and internal/routes/<module>.go (one module's routes and handlers).
#include <unordered_set>

#include "backends/go/go.h"
#include "emitter/path_template.h"
#include "emitter/text.h"

namespace zarn::go {
namespace {

// Builds the Go source of the routes package as text. routesSetupFile yields the shared file with
// SetupRoutes, the runtime helpers and the query field tables; moduleRoutesFile yields one
// module's setup function followed by its handlers. Both write the body into a codegen::Writer and
// put the file head with its imports in front at the end. The two outputs lean on each other:
// handlers pass readQuery the tables that the shared file declares, and SetupRoutes calls the
// setup functions that the module files define. Both take those names from types.Names(), which
// keeps the references matching.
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
    // The subtraction counts on a lowercase ASCII letter in front: HEAD becomes head, and 'h' -
    // 'a' + 'A' makes it Head. The empty check keeps other[0] from touching an empty string.
    if (!other.empty()) other[0] = static_cast<char>(other[0] - 'a' + 'A');
    return other;
}

// Returns the Go identifier that tells readQuery how to parse a field. The map and model test
// comes first, so a map of ints is read as JSON and not as a number. A type with no branch of its
// own falls to queryText. Whether the field is an array plays no part here, since queryFields
// writes that as a separate flag.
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
    // The tests run in the same order as in queryKind, so that kind and message of a field agree.
    // int and float share queryNumber there but get different messages here.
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
    // The entries are written by position as kind, array flag and message: a plain int field limit
    // gives "limit": {queryNumber, false, "must be an int"}. A model the index does not find
    // leaves the table empty, which is still valid Go.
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
    // The pattern as given comes first: /users/ yields /users/ and then /users, while /users
    // yields itself alone. The size test keeps the root "/" from adding an empty pattern.
    std::vector<std::string> out{chi};
    if (chi.size() > 1 && chi.back() == '/') out.push_back(chi.substr(0, chi.size() - 1));
    return out;
}

// Writes the handlers of one module into the caller's writer and notes on the way which imports
// they need. The four references are borrowed, so what they refer to must outlive this object. The
// two flags are set but not cleared again, so they are complete for the module once the last
// action is written.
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
        // The local is declared as a value. Its address goes first to the reader and later to the
        // service call, as &req or &query.
        w.Writeln("var " + local + " " + types.Elem(model, true));
        // Go rejects a missing import as well as an unused one, so the need for models is noted at
        // the point where a type that refers to it is written.
        if (types.RefersToModels(model)) usesModels = true;
        std::string call;
        if (fromQuery) {
            // The field tables are package variables (routes.go), each written
            // once however many actions read the model.
            call = "readQuery(r, &" + local + ", " + types.Names().QueryTable(model) + ")";
        } else {
            call = "readJSON(r, &" + local + ")";
        }
        // The generated err lives only inside this if statement. Declared at function level
        // instead, it would make the later "err := svc..." fail to compile for want of a new
        // variable.
        w.WriteBlock("if err := " + call + "; err != nil {", "}", [&] {
            w.Writeln("writeInvalid(w, err)");
            w.Writeln("return");
        });
        w.BlankLine();
    }

    // Writes one handler constructor: a Go function that takes the service and returns the
    // http.HandlerFunc that closes over it. The generated steps are path parameters, input, query,
    // service call, error answer, success answer. The names passed in must belong to the same
    // action.
    void write(const ast::Action& a, const GoActionNames& names) {
        const std::string& handler = names.Handler;
        const std::string method = emitter::AsciiUpper(a.Method);
        // Used only in the comment of an action that has no description; the route itself is
        // registered from the Pattern in the action's names.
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
        // Key is the name looked up in the route and Var the Go variable that receives it. The
        // argument list below uses the same Var, in the same order.
        for (const GoParam& p : params) w.Writeln(p.Var + " := pathParam(r, " + goQuote(p.Key) + ")");
        if (!params.empty()) w.BlankLine();

        // A GET request carries no body: the client sends its input in the
        // query string.
        if (!a.Input.empty()) readInto("req", a.Input, method == "GET");
        if (!a.Query.empty()) readInto("query", a.Query, true);

        // The order is context, path parameters, &req, &query, and the service interface must
        // declare its method the same way or the Go code does not compile. With a parameter id, an
        // input and a query, a method Update is called as svc.Update(r.Context(), id, &req,
        // &query).
        std::string args = "r.Context()";
        for (const GoParam& p : params) args += ", " + p.Var;
        if (!a.Input.empty()) args += ", &req";
        if (!a.Query.empty()) args += ", &query";
        const std::string call = "svc." + names.Method + "(" + args + ")";
        // Without an output the service returns an error alone, so no resp is declared; Go would
        // also refuse one that is not used.
        w.Writeln(a.Output.empty() ? "err := " + call : "resp, err := " + call);
        // The return keeps a failed call from going on to write a success answer after the error.
        w.WriteBlock("if err != nil {", "}", [&] {
            w.Writeln("writeError(w, r, err)");
            w.Writeln("return");
        });
        w.BlankLine();

        // With an output, POST answers 201 and the other methods 200, each with JSON; a DELETE
        // that has an output therefore answers 200. Only without an output does DELETE answer 204.
        if (!a.Output.empty()) {
            if (a.OutputArray) {
                // An empty list answers [], not null.
                if (types.RefersToModels(a.Output)) usesModels = true;
                // resp otherwise takes its type from the call, so handlers need the time import
                // only for the empty slice literal written below.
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
        // Closes the function literal and then the constructor, undoing both Indent calls. The
        // writer is shared, so an unbalanced pair would shift each handler that follows.
        w.Dedent();
        w.Writeln("}");
        w.Dedent();
        w.Writeln("}");
    }
};

}  // namespace

// Builds the shared file of the package. An empty openAPIPath leaves out the document's route,
// handler and embed import. Without middleware names, the hooks parameter, the error result, the
// guard helpers and their imports are left out. Both conditions are tested in several places
// below, which must change together.
std::string routesSetupFile(const emitter::ContractIndex& index, const GoTypes& types,
                            const std::string& openAPIPath) {
    const ast::AST& contract = index.Contract();
    const GoNames& names = types.Names();
    const std::vector<std::string>& hooks = names.Middleware();
    // One service parameter for each module in contract order, with hooks last. serverFile passes
    // its arguments in that same order.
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
                         // Runs before anything is registered, because taking a hook method from a
                         // nil interface would panic in the module setup functions. The starting
                         // main passes nil, so this is the error its owner sees first.
                         w.WriteBlock("if hooks == nil {", "}", [&] {
                             w.Writeln("return errors.New(" +
                                       goQuote("no middleware hooks: the contract's actions name " +
                                               emitter::Join(hooks, ", ", [](const std::string& h) { return h; })) +
                                       ")");
                         });
                     }
                     // chi panics when Use is called after a route has been added, so this must
                     // stay ahead of the module setup calls and the OpenAPI route.
                     w.Writeln("r.Use(routeEscaped)");
                     w.Writeln("r.NotFound(notFound)");
                     w.Writeln("r.MethodNotAllowed(methodNotAllowed(r))");
                     for (const auto& m : contract.Modules) {
                         // goModuleUsesHooks also decides the signature in moduleRoutesFile, so
                         // call and definition agree on the hooks argument and on the error
                         // result.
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
    // The helpers every handler uses: reading a request, answering failures
    // the way every zarn server does, routing on the escaped path, reading a
    // query string into its model; and the hooks of the actions that name
    // middleware.
    w.Write(goRuntime("helpers.go"));
    if (!hooks.empty()) {
        w.BlankLine();
        w.Write(goRuntime("guard.go"));
    }
    if (!openAPIPath.empty()) {
        w.BlankLine();
        w.Writeln("// openAPIDocument is the contract's OpenAPI document: openapi.json beside");
        w.Writeln("// this file, as `zarn openapi` writes it, embedded when the server is built.");
        w.Writeln("//");
        // The directive must stand directly before the package-level variable it fills, and the go
        // command fails the build if openapi.json is not there.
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
    // The module files share this package, so a second declaration of a table would not compile.
    // QueryModels must also cover the input models of GET actions, since readInto refers to their
    // tables too.
    for (std::string_view model : names.QueryModels()) {
        w.BlankLine();
        const std::string var = names.QueryTable(model);
        w.Writeln("// " + var + " lists the query fields of " + goComment(names.Type(model)) + ", for readQuery.");
        w.Writeln("var " + var + " = " + queryFields(index, types, model));
    }

    codegen::ImportManager imports;
    // An unused import stops the Go build, so this list has to match the text above together with
    // the helpers. fmt is added only along with guard.go.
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
        // Relies on goFileHead writing the imports as a parenthesized block; the new line goes
        // right behind its opening.
        head.insert(head.find(open) + open.size(), "\t_ \"embed\"\n");
    }
    return head + w.Bytes();
}

// Builds one module's file, the setup function first and then a handler for each action.
// names.Actions runs parallel to module.Actions: index i must mean the same action in both, here
// and in the handler loop.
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
            // Entries follow the contract's order, each pairing the contract's name, as text, with
            // the method of Hooks that implements it. The leading comma of each entry lets the
            // chain follow the handler in the argument list of guard.
            std::string chain;
            for (const std::string& name : a.Middleware)
                chain += ", hook{" + goQuote(name) + ", hooks." + types.Names().Hook(name) + "}";
            // The bare Go block gives each guarded action its own h and err. Without it the second
            // "h, err :=" in the function would declare nothing new and fail to compile.
            w.WriteBlock("{", "}", [&] {
                w.Writeln("h, err := guard(" + handler + chain + ")");
                w.WriteBlock("if err != nil {", "}", [&] { w.Writeln("return err"); });
                // Both spellings of a path share the one guarded h, so the alias without "/" runs
                // the same hooks. r.Method accepts an http.Handler, while r.Get and its like take
                // an http.HandlerFunc.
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

    // Must come after the handler loop, because usesTime and usesModels are settled only then.
    codegen::ImportManager imports;
    // Only handlers name net/http in this file, so a module without actions must not import it.
    // chi and interfaces appear in the setup signature and are needed regardless.
    if (!module.Actions.empty()) imports.Add("net/http", codegen::GroupStdlib);
    if (handlers.usesTime) imports.Add("time", codegen::GroupStdlib);
    imports.Add(std::string(kChiPath), codegen::GroupExternal);
    imports.Add(goLocalImport("interfaces"), codegen::GroupLocal);
    if (guarded) imports.Add(goLocalImport("middleware"), codegen::GroupLocal);
    if (handlers.usesModels) imports.Add(goLocalImport("models"), codegen::GroupLocal);
    return goFileHead("routes", imports) + w.Bytes();
}

}  // namespace zarn::go
