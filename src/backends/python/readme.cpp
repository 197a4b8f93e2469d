// The Python backend's part of the generated README: its files, the pinned
// requirements, and an app.py that registers one module's routes with its
// service and middleware.
#include "backends/python/readme.h"

#include "backends/python/python.h"
#include "emitter/helpers.h"
#include "emitter/toolchain_versions.h"

namespace zarn::python {
namespace {

// packagePath is the import path of the generated package from the folder
// zarn runs in: "generated", "src.api". A folder outside it cannot be named
// that way; the snippet then uses its base name, to be put on the path.
std::string packagePath(const std::string& outDir, bool& onPath) {
    onPath = true;
    std::string p = outDir;
    // An empty path, the current folder, an absolute path and one starting with ".." have no
    // dotted import name from here. The last path segment stands in: "/srv/api" gives "api", while
    // "/srv/api/" leaves nothing after the slash and falls back to "generated".
    if (p.empty() || p == "." || p[0] == '/' || p.rfind("..", 0) == 0) {
        onPath = false;
        auto slash = p.find_last_of('/');
        p = slash == std::string::npos ? p : p.substr(slash + 1);
        if (p.empty() || p == "." || p == "..") p = "generated";
        return p;
    }
    // Slashes become the dots of a Python import, so "src/api" is imported as "src.api".
    for (auto& c : p)
        if (c == '/') c = '.';
    return p;
}

// Only the first module becomes running code; the others follow as commented calls, and a contract
// without modules still gets a bare Flask app. The import, class and function names must match
// those routesFile writes.
std::string appSnippet(const ast::AST& contract, const std::string& pkg) {
    std::string s = "```python\n# app.py\nfrom flask import Flask\n";
    const ast::Module* first = contract.Modules.empty() ? nullptr : &contract.Modules.front();
    if (first != nullptr) {
        const std::string m = pyLowerName(first->Name);
        s += "\nfrom " + pkg + ".interfaces.i_" + m + "_service import I" + first->Name + "Service\n";
        s += "from " + pkg + ".routes." + m + "_routes import register_" + m + "_routes\n";
        s += "\n\n# Your implementation of the service: one method per action.\n";
        s += "class " + first->Name + "Service(I" + first->Name + "Service):\n";
        // Python rejects a class with an empty body.
        if (first->Actions.empty()) s += "    pass\n";
        for (const auto& a : first->Actions) {
            s += "    def " + pyMethodName(a.Name) + "(self";
            // Prefix and path are joined before naming, as writeFlaskHandler does, so clashes are
            // numbered alike: userId and user_id in one route become user_id and user_id_2. The
            // view passes its arguments by position, so the order must stay path parameters,
            // input, query.
            for (const auto& p : pyPathParams(first->Prefix + a.Path)) s += ", " + p;
            if (!a.Input.empty()) s += ", input";
            if (!a.Query.empty()) s += ", query";
            // Until it is implemented, an action answers 500, since the view's except hands this
            // error to _service_error.
            s += "):\n        raise NotImplementedError\n\n";
        }
    }
    s += "\napp = Flask(__name__)\n";
    if (first != nullptr) {
        const std::string m = pyLowerName(first->Name);
        auto names = emitter::CollectModuleMiddleware(*first);
        s += "register_" + m + "_routes(app, " + first->Name + "Service()";
        // register_..._routes takes a middleware argument only when the module names some, so the
        // dict is left out otherwise.
        if (!names.empty()) {
            s += ", {\n";
            // The keys are the names the routes file looks up in middleware[...]; a missing one
            // would fail at registration. The lambda hands the view back unchanged.
            for (const auto& n : names) s += "    " + pyStr(n, '"') + ": lambda view: view,  # your middleware\n";
            s += "}";
        }
        s += ")\n";
        for (std::size_t i = 1; i < contract.Modules.size(); ++i) {
            const auto& other = contract.Modules[i];
            s += "# register_" + pyLowerName(other.Name) + "_routes(app, <your I" + other.Name + "Service>";
            if (!emitter::CollectModuleMiddleware(other).empty()) s += ", <its middleware>";
            s += ")\n";
        }
    }
    // Closes the code fence opened at the top of the snippet.
    s += "\nif __name__ == \"__main__\":\n    app.run(port=3000)\n```\n";
    return s;
}

}  // namespace

std::string requirementsFile() {
    std::string out = kBanner + "# The versions zarn's own tests run this code with.\n";
    for (auto line : emitter::PythonToolchainRequirements()) {
        out += line;
        out += "\n";
    }
    return out;
}

emitter::ReadmeSection pythonReadme(const ast::AST& contract, const emitter::ReadmeContext& context) {
    emitter::ReadmeSection r;
    r.Structure = {
        {"types/{module}.py", "Typed dictionaries and literal types per module"},
        {"types/__init__.py", "Re-exports every module's types"},
        {"interfaces/", "Service base classes (one per module)"},
        {"routes/", "Flask route registration with validation (one per module)"},
        {"schemas/schemas.py", "Pydantic validation schemas"},
        {"requirements.txt", "Flask and Pydantic, pinned"},
    };
    bool onPath = true;
    const std::string pkg = packagePath(context.OutDir, onPath);
    // Without the empty check, the path would become "/requirements.txt", at the file system root.
    const std::string req = context.OutDir.empty() ? "requirements.txt" : context.OutDir + "/requirements.txt";
    std::string& b = r.Body;
    b += "## Install\n\n";
    b += "`requirements.txt` pins Flask and Pydantic to the versions zarn's own tests run the generated code "
         "with:\n\n";
    b += "```bash\npip install -r " + req + "\n```\n\n";
    b += "## Wire Up the Server\n\n";
    b += "Subclass each service interface, and register each module's routes on the Flask app with your service "
         "and the middleware its actions name (each middleware wraps a view and returns the wrapped view)";
    // Finishes the sentence begun above; onPath was set by packagePath.
    b += onPath ? ":\n\n" : "; put the folder that holds `" + pkg + "` on `PYTHONPATH`:\n\n";
    b += appSnippet(contract, pkg);
    b += "\n## Run\n\n```bash\npython app.py\n```\n";
    return r;
}

}  // namespace zarn::python
