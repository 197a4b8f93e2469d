// The Go backend's part of the generated README: its files, the Go release
// and modules the toolchain test builds with, and a whole main.go that
// implements one service, sets it on Services and serves.
#include "backends/go/readme.h"

#include "backends/go/go.h"
#include "emitter/toolchain_versions.h"

namespace zarn::go {
namespace {

// zeroValue is what a method returns beside its error when it fails.
std::string zeroValue(const std::string& type) {
    if (type.rfind("*", 0) == 0 || type.rfind("[]", 0) == 0 || type.rfind("map[", 0) == 0) return "nil";
    return "*new(" + type + ")";
}

// mainSnippet is a whole main.go, the user's: it compiles beside the
// generated files in place of the starting one.
std::string mainSnippet(const ast::AST& contract, const GoTypes& types) {
    const GoNames& names = types.Names();
    const ast::Module* first = contract.Modules.empty() ? nullptr : &contract.Modules.front();
    std::string methods;
    bool usesModels = false;
    bool usesTime = false;
    if (first != nullptr) {
        const GoModuleNames& mn = names.Module(*first);
        const std::string impl = "my" + mn.Service;
        for (std::size_t i = 0; i < first->Actions.size(); ++i) {
            const ast::Action& a = first->Actions[i];
            std::string params = "ctx context.Context";
            for (const GoParam& p : mn.Actions[i].Params) params += ", " + p.Var + " string";
            if (!a.Input.empty()) params += ", input *" + types.Elem(a.Input, true);
            if (!a.Query.empty()) params += ", query *" + types.Elem(a.Query, true);
            const std::string result = types.Result(a);
            std::string ret = "errNotImplemented";
            // "(T, error)": the value comes first.
            if (result.size() > 2 && result.front() == '(') {
                const auto comma = result.rfind(", error)");
                ret = zeroValue(result.substr(1, comma - 1)) + ", " + ret;
            }
            const std::string sig = "func (" + impl + ") " + mn.Actions[i].Method + "(" + params + ") " + result;
            if (sig.find("models.") != std::string::npos) usesModels = true;
            if (a.Output == "datetime") usesTime = true;
            methods += sig + " {\n\treturn " + ret + "\n}\n\n";
        }
    }

    const std::vector<std::string>& hooks = names.Middleware();
    std::string s = "```go\n// main.go\npackage main\n\n";
    const bool hasActions = first != nullptr && !first->Actions.empty();
    s += "import (\n";
    if (hasActions) s += "\t\"context\"\n";
    if (!hooks.empty()) s += "\t\"encoding/json\"\n";
    s += "\t\"log\"\n\t\"net/http\"\n\t\"os\"\n";
    if (usesTime) s += "\t\"time\"\n";
    if (usesModels) s += "\n\t\"" + goLocalImport("models") + "\"\n";
    s += ")\n\n";
    if (hasActions) {
        s += "// statusError fails a request with an HTTP status: the handlers answer an\n"
             "// error that has a StatusCode() int method (400 to 599) with that status\n"
             "// and {\"error\": message}; any other error answers 500.\n";
        s += "type statusError struct {\n\tstatus  int\n\tmessage string\n}\n\n";
        s += "func (e *statusError) Error() string   { return e.message }\n";
        s += "func (e *statusError) StatusCode() int { return e.status }\n\n";
        s += "var errNotImplemented = &statusError{status: 501, message: \"not implemented\"}\n\n";
    }
    if (first != nullptr) {
        const std::string& service = names.Module(*first).Service;
        s += "// my" + service + " is your implementation of interfaces." + service + ": one method per action.\n";
        s += "type my" + service + " struct{}\n\n";
        s += methods;
    }
    if (!hooks.empty()) {
        s += "// refuse answers a request a hook turns away, in the error shape of every\n"
             "// zarn server.\n"
             "func refuse(w http.ResponseWriter, status int, message string) {\n"
             "\tw.Header().Set(\"Content-Type\", \"application/json\")\n"
             "\tw.WriteHeader(status)\n"
             "\tjson.NewEncoder(w).Encode(map[string]string{\"error\": message}) //nolint:errcheck\n"
             "}\n\n";
        s += "// myHooks is your middleware.Hooks: one method per middleware the contract's\n"
             "// actions name. Each runs before the actions that name it, in the contract's\n"
             "// order, and before they read the request: call next.ServeHTTP to let the\n"
             "// request through, or answer it and return to refuse it. Until you write\n"
             "// the checks, every guarded request is refused.\n"
             "type myHooks struct{}\n\n";
        for (const std::string& name : hooks) {
            s += "func (myHooks) " + names.Hook(name) + "(next http.Handler) http.Handler {\n";
            s += "\treturn http.HandlerFunc(func(w http.ResponseWriter, r *http.Request) {\n";
            s += "\t\tallowed := false // TODO: your " + goComment(name) + " check of r\n";
            s += "\t\tif !allowed {\n\t\t\trefuse(w, http.StatusForbidden, \"forbidden\")\n\t\t\treturn\n\t\t}\n";
            s += "\t\tnext.ServeHTTP(w, r)\n\t})\n}\n\n";
        }
    }
    s += "func main() {\n\tsvc := &Services{";
    if (first != nullptr) s += names.Module(*first).Field + ": my" + names.Module(*first).Service + "{}";
    s += "}\n";
    for (std::size_t i = 1; i < contract.Modules.size(); ++i) {
        const auto& m = contract.Modules[i];
        s += "\t// svc." + names.Module(m).Field + " = <your interfaces." + names.Module(m).Service + ">\n";
    }
    if (hooks.empty()) {
        s += "\n\trouter := NewRouter(svc)\n";
    } else {
        s += "\n\trouter, err := NewRouter(svc, myHooks{})\n\tif err != nil {\n\t\tlog.Fatal(err)\n\t}\n";
    }
    s += "\t// Your own routes beside the contract's.\n";
    s += "\trouter.Get(\"/healthz\", func(w http.ResponseWriter, _ *http.Request) { w.WriteHeader(http.StatusNoContent) })\n\n";
    s += "\taddr := os.Getenv(\"ADDR\")\n\tif addr == \"\" {\n\t\taddr = \":8080\"\n\t}\n";
    s += "\tserver := NewServer(addr, router)\n";
    s += "\tlog.Printf(\"listening on %s\", server.Addr)\n";
    s += "\tlog.Fatal(server.ListenAndServe())\n}\n```\n";
    return s;
}

}  // namespace

emitter::ReadmeSection goReadme(const ast::AST& contract, const emitter::ReadmeContext& context) {
    const GoTypes types(contract);
    const std::vector<std::string>& hooks = types.Names().Middleware();
    emitter::ReadmeSection r;
    r.Structure = {
        {"internal/models/types.go", "Every enum and model as Go types"},
        {"internal/models/decode.go", "Request decoding: required fields, defaults, enum values, dates"},
        {"internal/interfaces/", "Service interfaces (one per module)"},
        {"internal/routes/", "chi routes and handlers (one file per module, `routes.go` mounts them)"},
        {"internal/routes/openapi.json",
         "The contract's OpenAPI document, embedded into the server when it is built (not written when "
         "`\"serve\"` is `false`)"},
        {"internal/middleware/errors.go", "Panic recovery"},
        {"server.go", "The `Services` struct, `NewRouter` (every route of the contract, for you to add your own) "
                      "and `NewServer(addr, handler)`"},
        {"main.go", "**Yours**: a starting `main`, written only when there is none and never rewritten"},
        {"go.mod, go.sum", "The module `" + std::string(kModulePath) + "`, its dependencies pinned"},
    };
    if (!hooks.empty()) {
        r.Structure.insert(r.Structure.begin() + 6, {"internal/middleware/hooks.go",
                                                     "`Hooks`: the middleware the actions name, which `NewRouter` requires"});
    }
    r.Ownership =
        "> zarn owns the files it generates here: each opens with the `AUTO-GENERATED BY ZARN \xE2\x80\x94 DO NOT EDIT` "
        "banner, `.zarn-manifest.json` lists them, and every `zarn generate` rewrites them (and removes one the "
        "contract no longer needs, unless you changed it).\n"
        "> `main.go` and every file you add (in package `main` beside it, or in packages of your own below this "
        "folder) are yours: zarn writes `main.go` only when there is none and never rewrites or removes your "
        "files.\n";
    const std::string dir = context.OutDir.empty() ? "." : context.OutDir;
    std::string& b = r.Body;
    b += "## Install\n\n";
    b += "You need Go " + std::string(emitter::GoToolchainGoVersion()) +
         " or newer. `go.mod` and `go.sum` pin the modules to the versions zarn's own tests build the generated "
         "code with:\n\n";
    for (const auto& m : emitter::GoToolchainModules())
        b += "- `" + std::string(m.Name) + "` " + std::string(m.Version) + "\n";
    b += "\n```bash\ncd " + dir + " && go mod download\n```\n\n";
    b += "## Wire Up the Server\n\n";
    b += "`main.go` is yours. zarn writes a starting one only when the folder has none, and `zarn generate` "
         "never rewrites it, so edit it in place: implement each service interface, set it on `Services`, build "
         "the router with `NewRouter`, add routes of your own to it, and serve it with `NewServer` at the address "
         "you choose. The starting `main.go` sets no service (every action then answers 500)";
    if (!hooks.empty()) b += " and passes no middleware hooks, so it refuses to start";
    b += ". A whole `main.go` that implements the first module and adds a health check:\n\n";
    b += mainSnippet(contract, types);
    if (!hooks.empty()) {
        b += "\n### Middleware\n\n";
        b += "The contract's actions name middleware (";
        for (std::size_t i = 0; i < hooks.size(); ++i) b += (i ? ", `" : "`") + hooks[i] + "`";
        b += "). Each is a method of `middleware.Hooks`, a `func(next http.Handler) http.Handler`, and "
             "`NewRouter(svc, hooks)` takes them: a type that lacks one does not compile, and a nil `hooks` "
             "makes `NewRouter` fail at start-up with an error naming the middleware, so a protected action is "
             "never served unguarded. A hook runs on exactly the actions that name it, in the contract's order, "
             "before the action reads its body or query; it lets the request through with `next.ServeHTTP(w, r)` "
             "or refuses it by answering with its own status and body.\n";
    }
    b += "\n### What the server answers\n\n";
    b += "- A body or query that does not fit the contract: 400 `{\"error\": \"Validation failed\", \"details\": "
         "[{\"path\": ..., \"message\": ...}]}`, every problem at once. `path` is the wire path (`tags[0]`, "
         "`labels.a`, `kids[0].s`, a query parameter's name, `\"\"` for the body as a whole); messages name the "
         "contract's types and never repeat the value sent. `null` is refused for every field (a default is "
         "used only when the field is absent), types are strict, an `int` is whole and within "
         "\xC2\xB1(2^53\xE2\x88\x92""1), dates are real calendar days, date-times RFC 3339 (`T`, seconds, `Z` or "
         "`\xC2\xB1hh:mm`), uuids 8-4-4-4-12 hex. A query value that does not read as its type and a repeated "
         "key are refused; unknown keys are ignored.\n";
    b += "- A body not sent as `application/json`: 415 `{\"error\": \"unsupported media type\"}`.\n";
    b += "- An error with a `StatusCode() int` method (400 to 599) from a service: that status and "
         "`{\"error\": <its message>}`. Any other error: 500 `{\"error\": \"internal server error\"}`, and the "
         "error is logged on the server, never sent.\n";
    b += "- An unknown path: 404 `{\"error\": \"not found\"}`; a known path with another method: 405 "
         "`{\"error\": \"method not allowed\"}` with `Allow`.\n";
    b += "- Path parameters reach the service percent-decoded once (`%2F` is `/`). An optional list or map "
         "is a pointer: absent stays absent, empty stays `[]` or `{}`.\n";
    b += "- `GET /openapi.json`: the contract's OpenAPI document as `application/json`, byte for byte the one "
         "`zarn openapi` writes. It is `internal/routes/openapi.json`, embedded with `//go:embed` when the server is "
         "built (nothing is read at run time), and no middleware hook runs in front of it. The configuration's "
         "`\"openapi\": {\"serve\": \"/other/path.json\"}` moves it; `\"serve\": false` serves no document "
         "and writes no `openapi.json`.\n";
    b += "- Go's `net/http` answers a request it cannot parse at all (a malformed request line or an invalid "
         "percent-escape in the path) with its own plain-text 400 before any handler runs; those answers are "
         "not JSON.\n";
    b += "\n## Run\n\n";
    b += "```bash\ncd " + dir + " && go build ./... && ADDR=:8080 go run .\n```\n";
    return r;
}

}  // namespace zarn::go
