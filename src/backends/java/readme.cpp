// The Java backend's part of the generated README: its files, the Spring
// Boot and Java versions the toolchain test builds with, and the
// application class and one service bean the tree leaves to the user.
#include "backends/java/readme.h"

#include <sstream>

#include <fmt/format.h>

#include "backends/java/java.h"
#include "backends/java/names.h"
#include "emitter/toolchain_versions.h"

namespace zarn::java {
namespace {

// serviceSnippet implements the first module's interface, each method
// failing with 501. The declarations and imports are the generated
// interface's own, so the types are spelt as it spells them.
std::string serviceSnippet(const ast::AST& contract) {
    const ast::Module& module = contract.Modules.front();
    const std::string iface = fmt::format("I{}Service", capitalize(module.Name));
    const JavaContract index(contract);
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

}  // namespace

emitter::ReadmeSection javaReadme(const ast::AST& contract, const emitter::ReadmeContext& context) {
    emitter::ReadmeSection r;
    r.Structure = {
        {"models/", "A record (or class) per model, an enum per enum"},
        {"services/", "Service interfaces (one per module)"},
        {"controllers/", "REST controllers with validation (one per module)"},
        {"pom.xml", "The Maven project; its source folder is this folder"},
    };
    const auto& pins = emitter::JavaToolchainPins();
    const std::string boot(emitter::PinnedVersion(pins, "spring-boot-starter-parent"));
    const std::string javaVersion(emitter::PinnedVersion(pins, "java"));
    const std::string dir = context.OutDir.empty() ? "." : context.OutDir;
    const std::string pkgDir = std::string(kPackageRoot);
    std::string& b = r.Body;
    b += "## Install\n\n";
    b += "You need Java " + javaVersion + " or newer and Maven. `pom.xml` builds on Spring Boot " + boot +
         " (`spring-boot-starter-parent`), the version zarn's own tests build the generated code with; Maven "
         "fetches the rest.\n\n";
    b += "## Wire Up the Server\n\n";
    b += "The packages live under `" + std::string(kPackageRoot) +
         ".generated`. The tree has no application class: add one, and a Spring `@Service` implementing each "
         "service interface, anywhere under this folder (zarn never writes `com/example/`). A service fails "
         "with an HTTP status by throwing Spring's `ResponseStatusException(status, message)`, answered as "
         "`{\"error\": message}`; any other exception answers 500.\n\n";
    b += "```java\n// com/example/Application.java\npackage " + pkgDir + ";\n\n";
    b += "import org.springframework.boot.SpringApplication;\n";
    b += "import org.springframework.boot.autoconfigure.SpringBootApplication;\n\n";
    b += "@SpringBootApplication\npublic class Application {\n";
    b += "    public static void main(String[] args) {\n";
    b += "        SpringApplication.run(Application.class, args);\n    }\n}\n```\n";
    if (!contract.Modules.empty()) {
        b += "\n";
        b += serviceSnippet(contract);
        for (std::size_t i = 1; i < contract.Modules.size(); ++i) {
            if (i == 1) b += "\nLikewise a `@Service` for ";
            else b += i + 1 == contract.Modules.size() ? " and " : ", ";
            b += fmt::format("`I{}Service`", capitalize(contract.Modules[i].Name));
            if (i + 1 == contract.Modules.size()) b += ".\n";
        }
    }
    b += "\n## Run\n\n";
    b += "```bash\ncd " + dir + " && mvn package && java -jar target/zarn-generated-0.1.0.jar\n```\n";
    return r;
}

}  // namespace zarn::java
