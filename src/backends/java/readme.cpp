// The Java backend's part of the generated README: its files, the Spring
// Boot and Java versions the toolchain test builds with, the application
// class, one service bean and one middleware hook the tree leaves to the
// user, and the rules every request is held to.
#include "backends/java/readme.h"

#include <sstream>

#include <fmt/format.h>

#include "backends/java/java.h"
#include "backends/java/names.h"
#include "emitter/helpers.h"
#include "emitter/toolchain_versions.h"

namespace zarn::java {
namespace {

// serviceSnippet implements the first module's interface, each method
// failing with 501. The declarations and imports are the generated
// interface's own, so the types are spelt as it spells them.
std::string serviceSnippet(const JavaContract& index) {
    const ast::Module& module = index.Ast.Modules.front();
    const std::string& iface = index.ModuleNamesOf(module).Interface;
    emitter::MemorySink sink;
    std::string imports, methods;
    if (emitInterface(index, module, sink).ok() && !sink.Files().empty()) {
        std::istringstream lines(sink.Files().front().Content);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("import ", 0) == 0) imports += line + "\n";
            const bool decl = line.rfind("    ", 0) == 0 && line.size() > 6 && line[4] != ' ' && line[4] != '/' &&
                              line[4] != '*' && line.back() == ';';
            if (!decl) continue;
            line.pop_back();
            methods += "    @Override\n    public " + line.substr(4) + " {\n        throw notImplemented();\n    }\n\n";
        }
    }
    // A model called Override, imported for a method, would take @Override.
    if (imports.find(".Override;\n") != std::string::npos) {
        for (std::size_t at = 0; (at = methods.find("@Override\n", at)) != std::string::npos; at += 20)
            methods.replace(at, 9, "@java.lang.Override");
    }
    // The class takes a name none of the imported types has (a model may be
    // called UsersService).
    std::string cls = capitalize(module.Name) + "Service";
    while (imports.find("." + cls + ";\n") != std::string::npos || cls == iface) cls += "Impl";
    std::string s = "```java\n// com/example/" + cls + ".java\npackage " + std::string(kPackageRoot) + ";\n\n";
    s += imports;
    s += "import " + kServicesPackage + "." + iface + ";\n";
    // Spring's classes go by their full names: a contract may declare a
    // model called HttpStatus or Service.
    s += "\n// Your implementation of the service: one method per action.\n";
    s += "@org.springframework.stereotype.Service\npublic class " + cls + " implements " + iface + " {\n";
    s += methods;
    s += "    private static org.springframework.web.server.ResponseStatusException notImplemented() {\n";
    s += "        return new org.springframework.web.server.ResponseStatusException(\n";
    s += "                org.springframework.http.HttpStatus.NOT_IMPLEMENTED, \"not implemented\");\n    }\n";
    s += "}\n```\n";
    return s;
}

// hookSnippet implements the first middleware hook the contract names,
// refusing every request until the application decides what lets one
// through: a hook left as it is keeps its actions closed, never open.
std::string hookSnippet(const HookNames& hook) {
    const std::string& name = hook.Name;
    const std::string& iface = hook.Interface;
    std::string cls = capitalize(name);
    cls += "Hook";
    if (cls == iface) cls += "Impl";
    std::string s = "```java\n// com/example/" + cls + ".java\npackage " + std::string(kPackageRoot) + ";\n\n";
    s += "import " + kMiddlewarePackage + "." + iface + ";\n";
    s += "import jakarta.servlet.http.HttpServletRequest;\n";
    s += "import java.util.Map;\n";
    s += "import java.util.Optional;\n";
    s += "import org.springframework.http.ResponseEntity;\n\n";
    s += "// Your " + name + " hook: it runs before every action that names it.\n";
    s += "@org.springframework.stereotype.Component\npublic class " + cls + " implements " + iface + " {\n";
    s += "    @java.lang.Override\n";
    s += "    public Optional<ResponseEntity<?>> handle(HttpServletRequest request) {\n";
    s += "        // Return Optional.empty() for a request that may pass.\n";
    s += "        return Optional.of(ResponseEntity.status(401).body(Map.of(\"error\", \"unauthorized\")));\n";
    s += "    }\n}\n```\n";
    return s;
}

}  // namespace

emitter::ReadmeSection javaReadme(const ast::AST& contract, const emitter::ReadmeContext& context) {
    emitter::ReadmeSection r;
    r.Structure = {
        {"models/", "A record (or class) per model, an enum per enum"},
        {"services/", "Service interfaces (one per module)"},
        {"controllers/", "REST controllers with validation (one per module)"},
        {"runtime/", "Strict request reading, the contract's checks, the error answers, the OpenAPI document"},
        {"pom.xml", "The Maven project; its source folder is this folder"},
    };
    const JavaContract index(contract);
    const auto& hooks = index.Names.Hooks;
    if (!hooks.empty())
        r.Structure.insert(r.Structure.begin() + 3, {"middleware/", "One hook interface per middleware name"});
    // The tree holds zarn's files and the user's side by side: the first
    // section says which are which.
    std::string mine;
    for (const auto& row : r.Structure) mine += "`" + row.Path + "`, ";
    mine.resize(mine.size() - 2);
    std::string& b = r.Body;
    b += "## zarn's Files and Yours\n\n";
    b += "- **zarn's, rewritten by every `zarn generate`:** " + mine +
         " and this `README.md`. Each is listed in `.zarn-manifest.json` and each Java and XML file among them "
         "opens with zarn's banner; do not edit them, changes are overwritten.\n";
    b += "- **Yours, kept:** the application class, the `@Service` classes and the middleware beans go under "
         "`com/example/`, which zarn never writes (see Wire Up the Server). `zarn generate` and `zarn clean` leave "
         "every file zarn did not write as it is, Maven's `target/` included; a file of yours where zarn would "
         "write a generated one stops the run instead of being replaced (unless `--force`). A file that opens "
         "with zarn's banner counts as zarn's: keep the banner out of your own files.\n\n";
    const auto& pins = emitter::JavaToolchainPins();
    const std::string boot(emitter::PinnedVersion(pins, "spring-boot-starter-parent"));
    const std::string javaVersion(emitter::PinnedVersion(pins, "java"));
    const std::string dir = context.OutDir.empty() ? "." : context.OutDir;
    const std::string pkgDir = std::string(kPackageRoot);
    b += "## Install\n\n";
    b += "You need Java " + javaVersion + " or newer and Maven. `pom.xml` builds on Spring Boot " + boot +
         " (`spring-boot-starter-parent`), the version zarn's own tests build the generated code with; Maven "
         "fetches the rest.\n\n";
    b += "## Wire Up the Server\n\n";
    b += "The packages live under `" + std::string(kPackageRoot) +
         ".generated`. The tree has no application class: add one, and a Spring `@Service` implementing each "
         "service interface, under `com/example/` (package `" + std::string(kPackageRoot) +
         "`): these are your files, which zarn never writes, so every later `zarn generate` keeps them as they "
         "are. A service fails with an HTTP status by throwing Spring's `ResponseStatusException(status, "
         "message)`, answered as `{\"error\": message}`; any other exception answers 500.\n\n";
    b += "```java\n// com/example/Application.java\npackage " + pkgDir + ";\n\n";
    b += "import org.springframework.boot.SpringApplication;\n";
    b += "import org.springframework.boot.autoconfigure.SpringBootApplication;\n\n";
    b += "@SpringBootApplication\npublic class Application {\n";
    b += "    public static void main(String[] args) {\n";
    b += "        SpringApplication.run(Application.class, args);\n    }\n}\n```\n";
    if (!contract.Modules.empty()) {
        b += "\n";
        b += serviceSnippet(index);
        for (std::size_t i = 1; i < contract.Modules.size(); ++i) {
            if (i == 1) b += "\nLikewise a `@Service` for ";
            else b += i + 1 == contract.Modules.size() ? " and " : ", ";
            b += "`" + index.Names.Modules[i].Interface + "`";
            if (i + 1 == contract.Modules.size()) b += ".\n";
        }
    }
    if (!hooks.empty()) {
        b += "\n### Middleware\n\n";
        b += "Every middleware name an action lists is an interface under `middleware/`, "
             "`I<Name>Middleware`, and the application supplies one Spring bean implementing each. The controller "
             "of a module cannot be built without the hooks its actions name, so a missing bean stops the start-up "
             "with Spring naming the interface: a guarded action is never served unguarded. A hook runs on exactly "
             "the actions that name it, in the contract's order, before the request's body or query is read. It "
             "answers `Optional.empty()` to let the request through, or the `ResponseEntity` that refuses it "
             "(sent as it is); throwing `ResponseStatusException(status, message)` refuses it as "
             "`{\"error\": message}`.\n\n";
        b += hookSnippet(hooks.front());
        for (std::size_t i = 1; i < hooks.size(); ++i) {
            if (i == 1) b += "\nLikewise a bean for ";
            else b += i + 1 == hooks.size() ? " and " : ", ";
            b += "`" + hooks[i].Interface + "`";
            if (i + 1 == hooks.size()) b += ".\n";
        }
    }
    b += "\n## Requests and Errors\n\n";
    b += "The generated code reads every request itself, so these hold for any application that scans "
         "`" + std::string(kPackageRoot) + "` (the application class above does):\n\n";
    b += "- A body must be `application/json` (415 `{\"error\": \"unsupported media type\"}` otherwise). JSON types "
         "are strict: no number for a `string`, no text or float for an `int`, no number for a `bool`. `null` is "
         "refused for every field, required, optional or defaulted, and inside lists and maps. An `int` is a whole "
         "number within ±9007199254740991 (2^53−1); a `date` is `YYYY-MM-DD` on the calendar; a `datetime` is RFC "
         "3339 with upper-case `T` and `Z`, seconds, an optional fraction and `Z` or `±hh:mm`; a `uuid` is 8-4-4-4-12 "
         "hexadecimal digits.\n";
    b += "- A query value must read as its type (`n=`, `n=two`, `x=NaN`, `b=1` are refused), a parameter given twice "
         "is refused, an empty string is a string, unknown parameters are ignored.\n";
    b += "- A request that does not fit answers 400 `{\"error\": \"Validation failed\", \"details\": [...]}` with "
         "every problem at once, each `{\"path\": ..., \"message\": ...}`: the wire path (`tags[0]`, `labels.a`, "
         "`kids[0].s`, a query parameter's name, `\"\"` for the body as a whole) and a message that names the "
         "contract's type and never repeats the value sent.\n";
    b += "- Path parameters are percent-decoded exactly once: `runtime/WebSetup.java` lets Tomcat pass an encoded "
         "`/` (`%2F`) or `\\` (`%5C`) through to the router, so `a%2Fb` reaches the service as `a/b`. A service "
         "must treat a path parameter as text, never as a file path.\n";
    b += "- Unknown paths answer 404 `{\"error\": \"not found\"}`; a known path with another method 405 "
         "`{\"error\": \"method not allowed\"}` with `Allow`. A `ResponseStatusException` from a service answers "
         "its status and `{\"error\": reason}`; any other exception answers 500 `{\"error\": \"internal server "
         "error\"}` and is logged, its message never sent (`runtime/ErrorAnswers.java`, a `@RestControllerAdvice` "
         "that gives every controller of the application these answers).\n";
    b += "- The server answers `GET /openapi.json` with the contract's OpenAPI document as `application/json`, "
         "byte for byte the file `zarn openapi -o FILE` writes, embedded when the tree was generated "
         "(`runtime/OpenApiDocument.java`). No middleware hook runs on it; other methods answer 405 as on any "
         "path. `\"openapi\": {\"serve\": \"/docs/openapi.json\"}` in `zarn.config.json` serves it at that path "
         "instead, and `\"serve\": false` leaves route and document out.\n";
    b += "- One exception the framework keeps: Tomcat answers `TRACE` itself, before the application sees it, with "
         "405, an empty body and an `Allow` header of its own. Letting it through would have the servlet echo the "
         "request back, headers included.\n";
    b += "\n## Run\n\n";
    b += "```bash\ncd " + dir + " && mvn package && java -jar target/zarn-generated-0.1.0.jar\n```\n";
    return r;
}

}  // namespace zarn::java
