// The Java backend: a Spring Boot project skeleton. It writes
//   models/<Enum>.java                 one enum per contract enum
//   models/<Model>.java                one record (or class, where inheritance
//                                      is involved) per contract model
//   services/I<Cap>Service.java        the service interface of each module
//   controllers/<Cap>Controller.java   the REST controller of each module
//   middleware/I<Cap>Middleware.java   the hook of each middleware name
//   runtime/                           strict request reading, the checks
//                                      of the contract, the error answers,
//                                      the OpenAPI document's route
//   pom.xml                            the Maven project
// Packages live under com.example.generated. The application adds its own
// @SpringBootApplication class and @Service implementations of the
// interfaces, and one bean per middleware interface.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "backends/java/java.h"
#include "backends/java/readme.h"
#include "backends/java/register.h"
#include "emitter/helpers.h"
#include "support/goquote.h"

namespace zarn::java {
namespace {

std::string joinModules(const std::vector<std::string>& modules, const char* prefix, const char* suffix) {
    std::string out;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        if (i > 0) out += ", ";
        out += prefix + capitalize(modules[i]) + suffix;
    }
    return out;
}

// kRestrictedTypeNames are words Java takes as identifiers but not as the
// name of a class or enum.
constexpr std::string_view kRestrictedTypeNames[] = {"var", "yield", "record", "sealed", "permits"};

// checkTypeNames rejects models and enums whose names no Java class or enum
// can take: each is declared and referred to under its own name.
Status checkTypeNames(const ast::AST& contract) {
    auto check = [](std::string_view kind, const std::string& name) -> Status {
        if (!emitter::Listed(kRestrictedTypeNames, name) && !javaIsKeyword(name)) return ok();
        return errorf("{} {} cannot be declared in Java: the name is a reserved word; rename it", kind, quote(name));
    };
    for (const auto& e : contract.Enums)
        if (auto st = check("enum", e.Name); !st.ok()) return st;
    for (const auto& m : contract.Models)
        if (auto st = check("model", m.Name); !st.ok()) return st;
    return ok();
}

class JavaEmitter final : public emitter::BackendEmitter {
public:
    Status Emit(const ast::AST& contract, const emitter::ModuleSelection& selection, emitter::OutputSink& sink,
                const emitter::EmitOptions& options) const override {
        if (auto st = checkTypeNames(contract); !st.ok()) return st;
        const JavaContract index(contract);
        if (auto st = checkMiddlewareNames(contract); !st.ok()) return st;
        const auto modules = selection.selected(contract);
        if (auto st = emitModels(index, sink); !st.ok()) return wrap(st.error(), "models");
        if (auto st = emitRuntime(index, sink); !st.ok()) return wrap(st.error(), "runtime");
        if (auto st = emitOpenApiDocument(index, options, sink); !st.ok())
            return wrap(st.error(), "OpenAPI document");
        NameSet hooks;
        for (const ast::Module* module : modules)
            for (const auto& name : emitter::CollectModuleMiddleware(*module))
                if (hooks.insert(name).second)
                    if (auto st = emitMiddleware(name, sink); !st.ok()) return wrap(st.error(), "middleware {}", name);
        for (const ast::Module* module : modules) {
            if (auto st = emitInterface(index, *module, sink); !st.ok())
                return wrap(st.error(), "service interface {}", module->Name);
            if (auto st = emitController(index, *module, sink); !st.ok())
                return wrap(st.error(), "controller {}", module->Name);
        }
        if (auto st = emitPom(sink); !st.ok()) return wrap(st.error(), "pom.xml");
        return ok();
    }

    std::vector<emitter::SummaryLine> Summary(const std::vector<std::string>& modules) const override {
        std::vector<emitter::SummaryLine> rows;
        rows.push_back({"models/", "<Model>.java, <Enum>.java"});
        if (!modules.empty()) {
            rows.push_back({"services/", joinModules(modules, "I", "Service.java")});
            rows.push_back({"controllers/", joinModules(modules, "", "Controller.java")});
        }
        rows.push_back({"runtime/", "Wire.java, Checks.java, ErrorAnswers.java, ..."});
        rows.push_back({"./", "pom.xml"});
        return rows;
    }

    emitter::ReadmeSection Readme(const ast::AST& contract, const emitter::ReadmeContext& context) const override {
        return javaReadme(contract, context);
    }
};

}  // namespace

void Register(emitter::Registry& registry) { registry.AddBackend("java", std::make_unique<JavaEmitter>()); }
}  // namespace zarn::java
