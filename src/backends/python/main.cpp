// The Python backend: a Flask server scaffold with Pydantic validation,
// generated as one Python package (see python.h for the files it writes).
#include <unordered_map>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "backends/python/python.h"
#include "backends/python/readme.h"
#include "backends/python/register.h"
#include "emitter/staged.h"
#include "openapi/openapi.h"
#include "support/goquote.h"

namespace zarn::python {
namespace {

// writeMarkers gives each package folder (but types, whose __init__.py is
// generated) a marker, only where none exists yet, so the application may
// extend the markers.
Status writeMarkers(emitter::OutputSink& sink) {
    for (const char* marker : {"__init__.py", "interfaces/__init__.py", "routes/__init__.py", "schemas/__init__.py"})
        if (auto st = sink.WriteIfAbsent(marker, std::string(kMarker)); !st.ok()) return st;
    return ok();
}

std::string joinNames(const std::vector<std::string>& modules, const char* prefix, const char* suffix) {
    return emitter::Join(modules, ", ", [&](const std::string& m) { return prefix + pyLowerName(m) + suffix; });
}

// checkNames rejects what Python or Flask would misread: module file names
// Python imports under another name, path characters a Flask rule cannot
// hold, and two actions that become one view or one service method.
Status checkNames(const ast::AST& contract) {
    // The module and action that first took a name.
    struct Owner {
        const ast::Module* module;
        const ast::Action* action;
    };
    auto who = [](const Owner& o) { return o.module->Name + "." + o.action->Name; };
    std::size_t actions = 0;
    for (const auto& module : contract.Modules) actions += module.Actions.size();
    std::unordered_map<std::string, Owner> views;  // Flask endpoint -> its action
    views.reserve(actions);
    std::unordered_map<std::string, Owner> methods;  // service method -> its action, per module
    std::string full;
    for (const auto& module : contract.Modules) {
        const std::string m = pyLowerName(module.Name);
        if (!pyNormalFormStable(m)) {
            return errorf("module {} gives the Python module name {}, which Python imports as another name "
                          "(it folds names to NFKC); rename the module",
                          quote(module.Name), m);
        }
        methods.clear();
        for (const auto& a : module.Actions) {
            full.assign(module.Prefix);
            full += a.Path;
            if (std::any_of(full.begin(), full.end(), [](char c) { return c == '<' || c == '>'; })) {
                return errorf("module {}, action {}: path {} holds \"<\" or \">\", which a Flask route cannot "
                              "express",
                              quote(module.Name), quote(a.Name), quote(full));
            }
            const Owner self{&module, &a};
            // The view is the module's name and the action's in snake case;
            // the method is the latter, kept clear of keywords.
            std::string view = m;
            view += '_';
            const std::size_t snake = view.size();
            pyAppendSnake(view, a.Name);
            std::string methodName = view.substr(snake);
            if (pyIsKeyword(methodName)) methodName += '_';
            auto [method, freshMethod] = methods.try_emplace(std::move(methodName), self);
            if (!freshMethod) {
                return errorf("actions {} and {} both become the Python service method {}; rename one of them",
                              quote(who(method->second)), quote(who(self)), method->first);
            }
            auto [seen, freshView] = views.try_emplace(std::move(view), self);
            if (!freshView) {
                return errorf("actions {} and {} both become the Flask view {}; rename one of them",
                              quote(who(seen->second)), quote(who(self)), seen->first);
            }
        }
    }
    return ok();
}

// checkFieldAttrs rejects a model two of whose fields, its own or inherited,
// become one Pydantic attribute (userId and user_id): the later would
// silently replace the earlier. A field a child declares again under the
// same name is one field.
Status checkFieldAttrs(const ast::AST& contract, const PyFieldAttrs& attrs) {
    std::unordered_map<std::string_view, std::size_t> byName;
    byName.reserve(contract.Models.size());
    for (std::size_t i = 0; i < contract.Models.size(); ++i) byName.try_emplace(contract.Models[i].Name, i);
    std::unordered_map<std::string_view, const std::string*> owner;  // attribute -> the field's name
    for (std::size_t p = 0; p < contract.Models.size(); ++p) {
        owner.clear();
        std::size_t at = p;
        for (std::size_t depth = 0; depth <= contract.Models.size(); ++depth) {
            const ast::Model& m = contract.Models[at];
            const auto own = attrs.Of(at);
            for (std::size_t i = 0; i < m.Fields.size(); ++i) {
                auto [it, fresh] = owner.try_emplace(own[i], &m.Fields[i].Name);
                if (!fresh && *it->second != m.Fields[i].Name) {
                    return errorf("model {}: fields {} and {} both become the Pydantic field {}; rename one of them",
                                  quote(contract.Models[p].Name), quote(*it->second), quote(m.Fields[i].Name),
                                  own[i]);
                }
            }
            auto parent = m.Extends.empty() ? byName.end() : byName.find(m.Extends);
            if (parent == byName.end()) break;
            at = parent->second;
        }
    }
    return ok();
}

// checkServePath rejects a path for the OpenAPI document that a Flask rule
// would read as a parameter.
Status checkServePath(const std::string& serve) {
    if (serve.find_first_of("<>") != std::string::npos) {
        return errorf("\"openapi\": \"serve\": {} holds \"<\" or \">\", which a Flask route cannot express",
                      quote(serve));
    }
    return ok();
}

class PythonEmitter final : public emitter::BackendEmitter {
public:
    Status Emit(const ast::AST& contract, const emitter::ModuleSelection& selection, emitter::OutputSink& sink,
                const emitter::EmitOptions& opts) const override {
        if (auto st = checkNames(contract); !st.ok()) return st;
        if (auto st = checkServePath(opts.OpenAPI.Serve); !st.ok()) return st;
        if (auto st = writeMarkers(sink); !st.ok()) return st;
        const emitter::ContractIndex index(contract);
        const PyFieldAttrs attrs(contract);
        if (auto st = checkFieldAttrs(contract, attrs); !st.ok()) return st;
        const PyQueryReadings readings(index);
        // The plan uses the index's scratch space, so it is made before the
        // types files and the schemas render aside; they read only the index
        // and the plan, while the modules' interfaces and routes render here.
        const emitter::TypePlan plan(index);
        const emitter::ModuleStep steps[] = {
            {"interface", [&](const ast::Module& m, emitter::OutputSink& out) { return emitInterface(index, out, m); }},
            {"routes",
             [&](const ast::Module& m, emitter::OutputSink& out) { return emitRoutes(index, readings, out, m); }},
        };
        if (auto st = emitter::RenderAround(
                contract, selection,
                {"types",
                 [&](emitter::OutputSink& out) { return emitPerModuleTypes(index, plan, selection, attrs, out); }},
                steps, {"pydantic schemas", [&](emitter::OutputSink& out) { return emitPydanticSchemas(index, attrs, out); }},
                sink);
            !st.ok())
            return st;
        // The document is the one zarn openapi writes, embedded now: the
        // server reads no file for it.
        const std::string& serve = opts.OpenAPI.Serve;
        if (!serve.empty()) {
            if (auto st = sink.Write("openapi.py", openapiFile(serve, openapi::ServedDocument(contract, opts.OpenAPIDocument, opts.OpenAPI)));
                !st.ok())
                return st;
        }
        if (auto st = sink.Write("runtime.py", runtimeFile(!serve.empty())); !st.ok()) return st;
        return sink.Write("requirements.txt", requirementsFile());
    }

    emitter::ReadmeSection Readme(const ast::AST& contract, const emitter::ReadmeContext& context) const override {
        return pythonReadme(contract, context);
    }

    std::vector<emitter::SummaryLine> Summary(const std::vector<std::string>& modules) const override {
        std::string types;
        for (const auto& m : modules) types += pyTypesModule(m) + ".py, ";
        types += "__init__.py";
        std::vector<emitter::SummaryLine> rows;
        rows.push_back({"types/", types});
        if (!modules.empty()) {
            rows.push_back({"interfaces/", joinNames(modules, "i_", "_service.py")});
            rows.push_back({"routes/", joinNames(modules, "", "_routes.py")});
        }
        rows.push_back({"schemas/", "schemas.py"});
        return rows;
    }
};

}  // namespace

void Register(emitter::Registry& registry) { registry.AddBackend("python", std::make_unique<PythonEmitter>()); }
}  // namespace zarn::python
