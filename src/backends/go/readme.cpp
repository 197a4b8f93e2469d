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
    // Picks the text of a zero value for a Go result type. Pointers, slices and maps take nil; for
    // the rest `*new(T)` is an expression that gives the zero value of any T, so no table per type
    // is needed: `string` becomes `*new(string)`, `time.Time` becomes `*new(time.Time)`.
    if (type.rfind("*", 0) == 0 || type.rfind("[]", 0) == 0 || type.rfind("map[", 0) == 0) return "nil";
    return "*new(" + type + ")";
}

// mainSnippet is a whole main.go: it compiles beside the generated files in
// place of the generated main.go.
std::string mainSnippet(const ast::AST& contract) {
    const GoTypes types(contract);
    // The example implements the first module alone, and a contract without modules leaves this
    // null. Each later use of `first` is guarded for that case.
    const ast::Module* first = contract.Modules.empty() ? nullptr : &contract.Modules.front();
    std::string methods;
    bool usesModels = false;
    bool usesTime = false;
    if (first != nullptr) {
        const std::string impl = "my" + goServiceType(first->Name);
        for (const auto& a : first->Actions) {
            std::string params = "ctx context.Context";
            // Parameters follow the order context, path parameters, input, query, the same order
            // in which the generated handlers pass their arguments in routes.cpp. Prefix and
            // action path are joined first, so parameters in the module prefix count too.
            for (const GoParam& p : goPathParams(first->Prefix + a.Path)) params += ", " + p.Var + " string";
            if (!a.Input.empty()) params += ", input *" + types.Elem(a.Input, true);
            if (!a.Query.empty()) params += ", query *" + types.Elem(a.Query, true);
            const std::string result = types.Result(a);
            std::string ret = "errNotImplemented";
            // "(T, error)": the value comes first.
            if (result.size() > 2 && result.front() == '(') {
                // Cuts T out of the result text. For `(*models.User, error)` the match is at 13,
                // so substr(1, 12) gives `*models.User` and the method returns `nil,
                // errNotImplemented`. A result that is a bare `error` skips this and returns the
                // error alone.
                const auto comma = result.rfind(", error)");
                ret = zeroValue(result.substr(1, comma - 1)) + ", " + ret;
            }
            // The receiver is a plain value without a name, so the `my...{}` literal that main
            // puts into Services satisfies the interface without taking an address.
            const std::string sig = "func (" + impl + ") " + goPascal(a.Name) + "(" + params + ") " + result;
            // Go refuses to compile a file with an unused import, so both flags record what the
            // signatures really name and decide the import lines below.
            if (sig.find("models.") != std::string::npos) usesModels = true;
            if (a.Output == "datetime") usesTime = true;
            methods += sig + " {\n\treturn " + ret + "\n}\n\n";
        }
    }

    std::string s = "```go\n// main.go\npackage main\n\n";
    const bool hasActions = first != nullptr && !first->Actions.empty();
    // Without an action nothing would use `context` or the status error, so the other branch
    // imports `log` alone, which main needs in either case.
    if (hasActions) {
        s += "import (\n\t\"context\"\n\t\"log\"\n";
        if (usesTime) s += "\t\"time\"\n";
        if (usesModels) s += "\n\t\"" + goLocalImport("models") + "\"\n";
        s += ")\n\n";
        s += "// statusError fails a request with an HTTP status: the handlers answer an\n"
             "// error that has a StatusCode() int method (400 to 599) with that status\n"
             "// and {\"error\": message}; any other error answers 500.\n";
        s += "type statusError struct {\n\tstatus  int\n\tmessage string\n}\n\n";
        s += "func (e *statusError) Error() string   { return e.message }\n";
        s += "func (e *statusError) StatusCode() int { return e.status }\n\n";
        s += "var errNotImplemented = &statusError{status: 501, message: \"not implemented\"}\n\n";
    } else {
        s += "import \"log\"\n\n";
    }
    if (first != nullptr) {
        s += "// my" + goServiceType(first->Name) + " is your implementation of interfaces." +
             goServiceType(first->Name) + ": one method per action.\n";
        s += "type my" + goServiceType(first->Name) + " struct{}\n\n";
        s += methods;
    }
    s += "func main() {\n\tsvc := &Services{";
    if (first != nullptr) s += goPascal(first->Name) + ": my" + goServiceType(first->Name) + "{}";
    s += "}\n";
    // Starts at 1 because module 0 is already set in the literal. The others appear as commented
    // assignments, so the example compiles while their fields stay nil.
    for (std::size_t i = 1; i < contract.Modules.size(); ++i) {
        const auto& m = contract.Modules[i];
        s += "\t// svc." + goPascal(m.Name) + " = <your interfaces." + goServiceType(m.Name) + ">\n";
    }
    s += "\n\tserver := NewServer(svc)\n";
    s += "\tlog.Printf(\"listening on %s\", server.Addr)\n";
    s += "\tlog.Fatal(server.ListenAndServe())\n}\n```\n";
    return s;
}

}  // namespace

emitter::ReadmeSection goReadme(const ast::AST& contract, const emitter::ReadmeContext& context) {
    emitter::ReadmeSection r;
    // These paths and descriptions are literals, not derived from the code that writes the files.
    // A renamed file, or another port in serverFile, has to be changed here by hand as well.
    r.Structure = {
        {"internal/models/types.go", "Every enum and model as Go types"},
        {"internal/models/decode.go", "Request decoding: required fields, defaults, enum values, dates"},
        {"internal/interfaces/", "Service interfaces (one per module)"},
        {"internal/routes/", "chi routes and handlers (one file per module, `routes.go` mounts them)"},
        {"internal/middleware/errors.go", "Panic recovery"},
        {"server.go", "The `Services` struct and `NewServer` (port 8080)"},
        {"main.go", "A `main` with no services set; rewritten on every run"},
        {"go.mod, go.sum", "The module `" + std::string(kModulePath) + "`, its dependencies pinned"},
    };
    // An empty output folder becomes ".", because a bare `cd` in the install block would move the
    // reader to the home directory.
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
    b += "Implement each service interface and set it on `Services`. The generated `main.go` sets none (every "
         "action then answers 500) and is rewritten on every run, so keep your own `main.go` outside the output "
         "folder and copy it over the generated one after each `zarn generate`:\n\n";
    b += mainSnippet(contract);
    b += "\n## Run\n\n";
    b += "```bash\ncp main.go " + dir + "/main.go\ncd " + dir + " && go build ./... && go run .\n```\n";
    return r;
}

}  // namespace zarn::go
