// The plumbing around the routes: internal/middleware/errors.go (panic
// recovery), internal/middleware/hooks.go (the middleware the contract
// names), server.go (the Services struct, NewRouter and NewServer), the
// starting main.go, and the module files go.mod and go.sum.
#include "backends/go/go.h"
#include "emitter/text.h"

namespace zarn::go {

// Produces the Go code around the routes, and the module files, as strings. In the generated
// program main calls NewRouter, which installs RecoverPanic and then runs SetupRoutes, and hands
// the router to NewServer. Whether the contract names middleware changes the signature of
// NewRouter, so serverFile and mainFile must make the same test on names.Middleware(). The import
// lists are kept by hand beside the text they serve, and the two have to change together.
std::string middlewareFile() {
    codegen::Writer w("\t");
    w.Writeln("// RecoverPanic is an HTTP middleware that recovers from panics,");
    w.Writeln("// logs the error, and returns a 500 JSON response to the caller.");
    w.WriteBlock("func RecoverPanic(next http.Handler) http.Handler {", "}", [&] {
        w.WriteBlock("return http.HandlerFunc(func(w http.ResponseWriter, r *http.Request) {", "})", [&] {
            // recover works only when a deferred function calls it directly, and the defer has to
            // be in place before next runs. If the handler has already sent its status, net/http
            // keeps that one and the 500 has no effect.
            w.WriteBlock("defer func() {", "}()", [&] {
                w.WriteBlock("if rec := recover(); rec != nil {", "}", [&] {
                    // The panic value goes to the log alone, while the client gets a fixed text.
                    // The header is set before WriteHeader because later changes to it are not
                    // sent.
                    w.Writeln("log.Printf(\"panic recovered: %v\", rec)");
                    w.Writeln("w.Header().Set(\"Content-Type\", \"application/json\")");
                    w.Writeln("w.WriteHeader(http.StatusInternalServerError)");
                    w.Writeln("json.NewEncoder(w).Encode(map[string]interface{}{\"error\": \"internal server error\"}) "
                              "//nolint:errcheck");
                });
            });
            w.BlankLine();
            w.Writeln("next.ServeHTTP(w, r)");
        });
    });
    codegen::ImportManager imports;
    for (const char* pkg : {"encoding/json", "log", "net/http"}) imports.Add(pkg, codegen::GroupStdlib);
    return goFileHead("middleware", imports) + w.Bytes();
}

// Writes an interface with one method for each middleware name. plan.Hook gives the method name
// here and in moduleRoutesFile, so the hooks.<method> references in the routes resolve.
std::string hooksFile(const GoNames& plan) {
    codegen::Writer w("\t");
    w.Writeln("// Hooks supplies the middleware the contract's actions name, one method");
    w.Writeln("// each. NewServer takes them and refuses to start without them, so no");
    w.Writeln("// action the contract protects is ever served unguarded. A hook runs on");
    w.Writeln("// exactly the actions that name it, in the contract's order, before the");
    w.Writeln("// action reads its request: it calls next to let the request through, or");
    w.Writeln("// answers it itself (any status and body) to refuse it.");
    w.WriteBlock("type Hooks interface {", "}", [&] {
        for (const std::string& name : plan.Middleware()) {
            w.Writeln("// " + plan.Hook(name) + " is the middleware " + goComment(name) + ".");
            // This is the usual net/http middleware shape: it takes the next handler and returns
            // the one to run in its place.
            w.Writeln(plan.Hook(name) + "(next http.Handler) http.Handler");
        }
    });
    codegen::ImportManager imports;
    imports.Add("net/http", codegen::GroupStdlib);
    return goFileHead("middleware", imports) + w.Bytes();
}

// Writes Services, NewRouter and NewServer into package main. NewRouter returns an error only when
// there is middleware, as SetupRoutes has no result otherwise.
std::string serverFile(const ast::AST& contract, const GoNames& names) {
    const bool hooks = !names.Middleware().empty();
    codegen::Writer w("\t");
    w.Writeln("// Services holds the concrete implementations of all service interfaces.");
    w.Writeln("// Populate these fields with your own implementations before calling NewRouter.");
    w.WriteBlock("type Services struct {", "}", [&] {
        for (const auto& m : contract.Modules)
            w.Writeln(names.Module(m).Field + " interfaces." + names.Module(m).Service);
    });
    w.BlankLine();
    // The order must be that of the SetupRoutes parameters, which also follow contract.Modules.
    // Fields Auth and Users give "svc.Auth, svc.Users".
    std::string args = emitter::Join(contract.Modules, ", ",
                                     [&](const ast::Module& m) { return "svc." + names.Module(m).Field; });
    w.Writeln("// NewRouter builds the chi router that serves every action of the contract,");
    w.Writeln("// with JSON answers for unknown paths and methods and panic recovery. Add");
    w.Writeln("// your own routes to it (a health check, metrics) before serving it; chi");
    w.Writeln("// takes no further r.Use once a route is added, so wrap a route of your own");
    w.Writeln("// with r.With(...) or the whole router in your middleware instead.");
    if (hooks) {
        w.Writeln("// hooks supplies the middleware the contract's actions name (see");
        w.Writeln("// middleware.Hooks): without it NewRouter fails, naming the middleware.");
        w.WriteBlock("func NewRouter(svc *Services, hooks middleware.Hooks) (*chi.Mux, error) {", "}", [&] {
            w.Writeln("r := chi.NewRouter()");
            // Comes before SetupRoutes, since chi allows no Use after a route. Being first, it
            // also wraps the middleware that SetupRoutes adds and the hooks of the actions.
            w.Writeln("r.Use(middleware.RecoverPanic)");
            w.WriteBlock("if err := routes.SetupRoutes(r, " + args + (args.empty() ? "" : ", ") + "hooks); err != nil {",
                         "}", [&] { w.Writeln("return nil, err"); });
            w.Writeln("return r, nil");
        });
    } else {
        w.WriteBlock("func NewRouter(svc *Services) *chi.Mux {", "}", [&] {
            w.Writeln("r := chi.NewRouter()");
            w.Writeln("r.Use(middleware.RecoverPanic)");
            // The comma goes in front of the services here because nothing follows them; with no
            // modules the call is routes.SetupRoutes(r).
            w.Writeln("routes.SetupRoutes(r" + std::string(args.empty() ? "" : ", ") + args + ")");
            w.Writeln("return r");
        });
    }
    w.BlankLine();
    w.Writeln("// NewServer serves handler (the router of NewRouter, or what wraps it) at addr,");
    w.Writeln("// such as \":8080\" or \"127.0.0.1:9000\", with read, write and idle timeouts.");
    w.WriteBlock("func NewServer(addr string, handler http.Handler) *http.Server {", "}", [&] {
        w.WriteBlock("return &http.Server{", "}", [&] {
            w.Writeln("Addr:         addr,");
            w.Writeln("Handler:      handler,");
            // ReadTimeout covers the whole request including its body, and an answer not written
            // within WriteTimeout is cut off, so long downloads or streams need a larger value.
            // IdleTimeout is the wait for the next request on a kept-alive connection.
            w.Writeln("ReadTimeout:  15 * time.Second,");
            w.Writeln("WriteTimeout: 15 * time.Second,");
            w.Writeln("IdleTimeout:  60 * time.Second,");
        });
    });
    codegen::ImportManager imports;
    imports.Add("net/http", codegen::GroupStdlib);
    imports.Add("time", codegen::GroupStdlib);
    imports.Add(std::string(kChiPath), codegen::GroupExternal);
    // With no modules nothing names a service interface.
    if (!contract.Modules.empty()) imports.Add(goLocalImport("interfaces"), codegen::GroupLocal);
    // Needed even when the contract names no middleware, because NewRouter uses RecoverPanic
    // either way.
    imports.Add(goLocalImport("middleware"), codegen::GroupLocal);
    imports.Add(goLocalImport("routes"), codegen::GroupLocal);
    return goFileHead("main", imports) + w.Bytes();
}

std::string mainFile(const GoNames& names) {
    const bool hooks = !names.Middleware().empty();
    codegen::Writer w("\t");
    w.WriteBlock("func main() {", "}", [&] {
        // The fields start as nil interfaces. The router still builds, but a request that reaches
        // an unfilled service panics, and RecoverPanic answers it with a 500.
        w.Writeln("svc := &Services{}");
        w.Writeln("// TODO: initialise your service implementations here");
        w.Writeln("// e.g. svc.Auth = &myapp.AuthServiceImpl{DB: db}");
        w.BlankLine();
        if (hooks) {
            w.Writeln("// The contract's actions name middleware: NewRouter refuses to build the");
            w.Writeln("// routes until you pass your middleware.Hooks here (see the README).");
            // nil compiles for an interface parameter and then meets the nil check in SetupRoutes,
            // so the program ends in log.Fatal before it listens.
            w.Writeln("router, err := NewRouter(svc, nil)");
            w.WriteBlock("if err != nil {", "}", [&] { w.Writeln("log.Fatal(err)"); });
        } else {
            w.Writeln("router := NewRouter(svc)");
        }
        // os.Getenv returns an empty string both for an unset and for an empty ADDR, so either one
        // gives :8080.
        w.Writeln("addr := os.Getenv(\"ADDR\")");
        w.WriteBlock("if addr == \"\" {", "}", [&] { w.Writeln("addr = \":8080\""); });
        w.Writeln("server := NewServer(addr, router)");
        w.Writeln("log.Printf(\"listening on %s\", server.Addr)");
        // ListenAndServe blocks while serving and returns only with a non-nil error, so reaching
        // log.Fatal means the server has stopped.
        w.Writeln("log.Fatal(server.ListenAndServe())");
    });
    codegen::ImportManager imports;
    imports.Add("log", codegen::GroupStdlib);
    imports.Add("os", codegen::GroupStdlib);
    // This file gets its own head in place of goFileHead, so the package clause is written here.
    // The blank line before it keeps Go from taking the notice as the package's documentation.
    std::string head =
        "// main.go is yours: zarn wrote it once, as a start, because it was absent,\n"
        "// and `zarn generate` never rewrites it. Edit it in place (see the README).\n"
        "\npackage main\n\n";
    return head + imports.Format("go") + "\n" + w.Bytes();
}

std::string goModFile() {
    // The indent unit is empty, so the tab in front of the requirement is written out below.
    codegen::Writer w("");
    w.Writeln("module " + std::string(kModulePath));
    w.BlankLine();
    w.Writeln("go 1.21");
    w.BlankLine();
    w.WriteBlock("require (", ")", [&] { w.Writeln("\t" + std::string(kChiPath) + " " + std::string(kChiVersion)); });
    return w.Take();
}

// The checksums of the pinned chi release, so the module builds without
// `go mod tidy`.
std::string goSumFile() {
    // go.sum holds two lines for a module version, one hash for its whole content and one for its
    // go.mod alone. Both belong to kChiVersion, so a new version needs both replaced.
    std::string chi = std::string(kChiPath) + " " + std::string(kChiVersion);
    return chi + " h1:9euLV5sTrTNTRUU9POmDUvfxyj6LAABLUcEWO+JJb4s=\n" + chi +
           "/go.mod h1:DslCQbL2OYiznFReuXYUmQ2hGd1aDpCnlMNITLSKoi8=\n";
}

}  // namespace zarn::go
