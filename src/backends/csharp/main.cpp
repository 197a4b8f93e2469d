// The C# backend: an ASP.NET Core Web API project (.NET 8) whose
// controllers delegate to service interfaces the developer implements.
//
// Files written under the output folder:
//   Models/<Model>.cs                 a positional record per model
//   Models/<Enum>.cs                  an enum and its JSON converter
//                                     (each file named like its C# type)
//   Services/I<Module>Service.cs      the service interface of a module
//   Services/ServiceException.cs      thrown by a service to answer a status
//   Controllers/<Module>Controller.cs the controller of a module
//   Runtime/ZarnRead.cs               strict readers of JSON, query and path
//                                     values, and the error answers
//   Runtime/ZarnReaders.cs            the readers of the contract's models,
//                                     enums and query models
//   Runtime/ZarnServer.cs             AddZarn() and MapZarn() for Program.cs
//   Runtime/ZarnOpenApi.cs            the OpenAPI document MapZarn serves
//                                     (not when the configuration turns
//                                     serving off)
//   Middleware/ZarnMiddleware.cs      the filter that runs the hooks
//   Middleware/ZarnMiddlewareHooks.cs every middleware name and its hook
//   Middleware/I<Name>Middleware.cs   the hook interface of a middleware
//   ZarnGenerated.csproj              the project file
//
// Models, enums, the exception, Runtime/, Middleware/ and the project file
// describe the whole contract and are written on every run; interfaces and
// controllers only for the selected modules. Every name the files print
// comes from one plan (CsNames, names.h); what ASP.NET Core cannot serve is
// reported by Check, before anything is rendered.
#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

#include "backends/csharp/csharp.h"
#include "backends/csharp/readme.h"
#include "backends/csharp/register.h"
#include "contract/validator.h"
#include "emitter/emitter.h"
#include "support/goquote.h"

namespace zarn::csharp {
namespace {

// checkRoutes reports a route template that would begin with "~": ASP.NET
// Core refuses "~x" and reads "~/x" as a route of its own, dropping the
// controller's, and leading slashes are dropped before the template is read,
// so a path whose first segment begins with "~" has no attribute route.
std::vector<validator::Diagnostic> checkRoutes(const ast::AST& contract) {
    std::vector<validator::Diagnostic> out;
    for (const auto& m : contract.Modules) {
        if (csRouteTemplate(m.Prefix).rfind('~', 0) == 0) {
            out.push_back({m.SourceFile, m.Line,
                           fmt::format("module {}: the prefix {} would begin its ASP.NET Core route template with "
                                       "\"~\"; rename its first segment",
                                       quote(m.Name), quote(m.Prefix)),
                           ""});
        }
        for (const auto& a : m.Actions) {
            if (csRouteTemplate(a.Path).rfind('~', 0) == 0) {
                out.push_back({m.SourceFile, a.Line,
                               fmt::format("module {}, action {}: the path {} would begin its ASP.NET Core route "
                                           "template with \"~\"; rename its first segment",
                                           quote(m.Name), quote(a.Name), quote(a.Path)),
                               ""});
            }
        }
    }
    return out;
}

// routeKey is what ASP.NET Core routing tells one action's route from
// another by: the method, and the controller's template joined to the
// action's, compared ignoring ASCII case and a trailing "/", parameters by
// position only.
std::string routeKey(const ast::Module& m, const ast::Action& a) {
    const std::string prefix = csRouteTemplate(m.Prefix);
    const std::string path = csRouteTemplate(a.Path, m.Prefix);
    std::string route = prefix.empty() ? path : path.empty() ? prefix : prefix + "/" + path;
    while (!route.empty() && route.back() == '/') route.pop_back();
    std::string key = emitter::AsciiUpper(a.Method) + " ";
    for (std::size_t i = 0; i < route.size(); ++i) {
        const char c = route[i];
        if ((c == '{' || c == '}') && i + 1 < route.size() && route[i + 1] == c) {
            key.append(2, c);  // a literal brace, doubled
            ++i;
        } else if (c == '{') {
            key += "{}";
            while (i + 1 < route.size() && route[i + 1] != '}') ++i;
            ++i;
        } else {
            key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return key;
}

// checkSameRoutes reports an action whose route ASP.NET Core routing cannot
// tell from an earlier action's: every request to it would fail as
// ambiguous.
std::vector<validator::Diagnostic> checkSameRoutes(const ast::AST& contract) {
    std::vector<validator::Diagnostic> out;
    struct First {
        const ast::Module* Module;
        const ast::Action* Action;
    };
    std::unordered_map<std::string, First> seen;
    for (const auto& m : contract.Modules) {
        for (const auto& a : m.Actions) {
            const auto [it, fresh] = seen.try_emplace(routeKey(m, a), First{&m, &a});
            if (fresh) continue;
            const First& first = it->second;
            out.push_back({m.SourceFile, a.Line,
                           fmt::format("module {}, action {}: {} {} is the route of module {}, action {} ({} {}) to "
                                       "ASP.NET Core routing, which ignores case and a trailing \"/\"; every "
                                       "request to either would fail as ambiguous: change one of the paths",
                                       quote(m.Name), quote(a.Name), a.Method, quote(m.Prefix + a.Path),
                                       quote(first.Module->Name), quote(first.Action->Name), first.Action->Method,
                                       quote(first.Module->Prefix + first.Action->Path)),
                           ""});
        }
    }
    return out;
}

class CSharpEmitter final : public emitter::BackendEmitter {
public:
    std::vector<validator::Diagnostic> Check(const ast::AST& contract) const override {
        auto out = checkRoutes(contract);
        for (auto& d : checkSameRoutes(contract)) out.push_back(std::move(d));
        return out;
    }

    Status Emit(const ast::AST& contract, const emitter::ModuleSelection& selection, emitter::OutputSink& sink,
                const emitter::EmitOptions& options) const override {
        if (auto st = checkServePath(contract, options.OpenAPI.Serve); !st.ok()) return st;
        const CsNames names(contract);
        if (auto st = emitModels(names, contract, sink); !st.ok()) return wrap(st.error(), "models");
        for (const ast::Module* module : selection.selected(contract)) {
            if (auto st = emitInterface(names, *module, sink); !st.ok())
                return wrap(st.error(), "service interface {}", module->Name);
            if (auto st = emitController(names, *module, sink); !st.ok())
                return wrap(st.error(), "controller {}", module->Name);
        }
        if (auto st = emitServiceException(sink); !st.ok()) return wrap(st.error(), "service exception");
        if (auto st = emitRuntime(names, contract, !options.OpenAPI.Serve.empty(), sink); !st.ok())
            return wrap(st.error(), "runtime");
        if (auto st = emitOpenApi(contract, options, sink); !st.ok()) return wrap(st.error(), "OpenAPI document");
        return emitCsproj(sink);
    }

    emitter::ReadmeSection Readme(const ast::AST& contract, const emitter::ReadmeContext& context) const override {
        return csharpReadme(contract, context);
    }
};

}  // namespace

void Register(emitter::Registry& registry) { registry.AddBackend("csharp", std::make_unique<CSharpEmitter>()); }

}  // namespace zarn::csharp
