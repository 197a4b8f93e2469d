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
    if (p.empty() || p == "." || p[0] == '/' || p.rfind("..", 0) == 0) {
        onPath = false;
        auto slash = p.find_last_of('/');
        p = slash == std::string::npos ? p : p.substr(slash + 1);
        if (p.empty() || p == "." || p == "..") p = "generated";
        return p;
    }
    for (auto& c : p)
        if (c == '/') c = '.';
    return p;
}

std::string appSnippet(const ast::AST& contract, const PyNames& names, const std::string& pkg) {
    const ast::Module* first = contract.Modules.empty() ? nullptr : &contract.Modules.front();
    const std::vector<std::string> hooks =
        first != nullptr ? emitter::CollectModuleMiddleware(*first) : std::vector<std::string>{};
    // The example hook is shown whenever some module's actions name one.
    bool anyHooks = false;
    for (const auto& module : contract.Modules)
        for (const auto& a : module.Actions) anyHooks = anyHooks || !a.Middleware.empty();
    // hookDict is the dict a module's routes take, every hook the example.
    auto hookDict = [](const std::vector<std::string>& names, std::string_view indent) {
        std::string d = "{";
        for (const auto& n : names) d += "\n" + std::string(indent) + "    " + pyStr(n, '"') + ": require_auth,";
        return d + "\n" + std::string(indent) + "}";
    };
    std::string s = "```python\n# app.py\n";
    if (anyHooks) s += "import functools\n\n";
    s += anyHooks ? "from flask import Flask, jsonify, request\n" : "from flask import Flask\n";
    s += "\nfrom " + pkg + ".runtime import init_app\n";
    if (first != nullptr) {
        const PyModuleNames& mn = names.Module(0);
        s += "from " + pkg + ".interfaces.i_" + mn.File + "_service import " + mn.Interface + "\n";
        s += "from " + pkg + ".routes." + mn.File + "_routes import " + mn.Register + "\n";
        s += "\n\n# Your implementation of the service: one method per action.\n";
        s += "class " + mn.Impl + "(" + mn.Interface + "):\n";
        if (first->Actions.empty()) s += "    pass\n";
        for (std::size_t ai = 0; ai < first->Actions.size(); ++ai) {
            const ast::Action& a = first->Actions[ai];
            s += "    def " + mn.Actions[ai].Method + "(self";
            for (const auto& p : mn.Actions[ai].Params) s += ", " + p;
            if (!a.Input.empty()) s += ", input";
            if (!a.Query.empty()) s += ", query";
            s += "):\n        raise NotImplementedError\n\n";
        }
    }
    if (anyHooks) {
        s += "\n# A middleware hook wraps a view; it runs before the request's body is\n"
             "# read and refuses the request by answering instead of calling the view.\n"
             "def require_auth(view):\n"
             "    @functools.wraps(view)\n"
             "    def hooked(*args, **kwargs):\n"
             "        if not request.headers.get(\"Authorization\"):  # your own check here\n"
             "            return jsonify({\"error\": \"unauthorized\"}), 401\n"
             "        return view(*args, **kwargs)\n"
             "    return hooked\n\n";
    }
    s += "\napp = Flask(__name__)\ninit_app(app)\n";
    if (first != nullptr) {
        s += names.Module(0).Register + "(app, " + names.Module(0).Impl + "()";
        if (!hooks.empty()) s += ", " + hookDict(hooks, "");
        s += ")\n";
        for (std::size_t i = 1; i < contract.Modules.size(); ++i) {
            const auto& other = contract.Modules[i];
            s += "# " + names.Module(i).Register + "(app, <your " + names.Module(i).Interface + ">";
            const std::vector<std::string> names = emitter::CollectModuleMiddleware(other);
            if (!names.empty()) {
                s += ", {";
                for (std::size_t k = 0; k < names.size(); ++k) s += (k > 0 ? ", " : "") + pyStr(names[k], '"') + ": require_auth";
                s += "}";
            }
            s += ")\n";
        }
    }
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
        {"runtime.py", "init_app and the wire rules every route shares"},
        {"openapi.py", "The contract's OpenAPI document, which init_app serves"},
        {"requirements.txt", "Flask and Pydantic, pinned"},
    };
    bool onPath = true;
    const std::string pkg = packagePath(context.OutDir, onPath);
    const std::string req = context.OutDir.empty() ? "requirements.txt" : context.OutDir + "/requirements.txt";
    r.Ownership =
        "> ⚠️ **DO NOT EDIT** the files that start with `AUTO-GENERATED BY ZARN — DO NOT EDIT`, nor this README: "
        "`zarn generate` rewrites them on every run.\n"
        "> The package markers `__init__.py`, `interfaces/__init__.py`, `routes/__init__.py` and "
        "`schemas/__init__.py` are yours: zarn writes them only where they are missing and never rewrites them.\n"
        "> Your own code (`app.py`, your services) goes outside this folder.\n";
    std::string& b = r.Body;
    b += "## Your Code and zarn's\n\n";
    b += "Every file zarn writes in this folder but the package markers is zarn's: `zarn generate` writes it "
         "afresh on every run and removes the ones the contract no longer needs, so an edit there is lost. The "
         "markers "
         "`__init__.py`, `interfaces/__init__.py`, `routes/__init__.py` and `schemas/__init__.py` are written "
         "once, where missing, and then kept as you leave them (add imports to them as you like); `zarn clean` "
         "removes them only while they are unchanged. Keep your application (the `app.py` below, your service "
         "classes, your own routes) outside this folder, ";
    b += onPath ? "in the folder you run `zarn generate` from, so that it imports the package as `" + pkg + "`"
                : "and put the folder that holds `" + pkg + "` on `PYTHONPATH`";
    b += ": a new `zarn generate` leaves it untouched.\n\n";
    b += "## Install\n\n";
    b += "`requirements.txt` pins Flask and Pydantic to the versions zarn's own tests run the generated code "
         "with:\n\n";
    b += "```bash\npip install -r " + req + "\n```\n\n";
    b += "## Wire Up the Server\n\n";
    b += "Call `init_app(app)` from `runtime.py` once on the Flask app, then subclass each service interface and "
         "register each module's routes on the app with your service and a dict of the middleware hooks its "
         "actions name. A hook wraps a view and returns the wrapped view; the hooks of an action run in the "
         "contract's order (the first outermost), only on the actions that name them, before the body is read, "
         "and refuse a request by answering it themselves. Registering fails at start-up, naming what is "
         "missing, when `init_app` was not called or a named hook is absent";
    b += onPath ? ":\n\n" : "; put the folder that holds `" + pkg + "` on `PYTHONPATH`:\n\n";
    b += appSnippet(contract, PyNames(contract), pkg);
    b += "\n## What the Server Answers\n\n"
         "- A service error is an exception carrying an HTTP `status` (or `status_code`), or a werkzeug "
         "`HTTPException` (`abort(404, \"no such item\")`): it answers that status and `{\"error\": "
         "\"<message>\"}`. Any other exception is logged and answers 500 `{\"error\": \"internal server "
         "error\"}`.\n"
         "- A request that does not fit the contract answers 400 `{\"error\": \"Validation failed\", "
         "\"details\": [{\"path\": ..., \"message\": ...}]}` with every problem at once; `path` is the wire path "
         "(`tags[0]`, `labels.a`, a query parameter's name, `\"\"` for the whole body) and no message repeats "
         "the value sent. Types are strict (no `0` for a bool, no `\"5\"` for an int), `null` is refused for "
         "every field, an `int` is a whole number within \u00b1(2^53\u22121), dates, date-times (RFC 3339, "
         "upper-case `T` and `Z`) and UUIDs are checked as texts. A query value must read as its type and be "
         "given once; unknown query keys are ignored.\n"
         "- A body not sent as `application/json` answers 415, an unknown path 404, another method on a known "
         "path 405 with `Allow`, all as `{\"error\": ...}`.\n"
         "- Path parameters are percent-decoded once, `%2F` included, when the server keeps the raw request "
         "line (`REQUEST_URI` or `RAW_URI`, as Werkzeug's server and gunicorn do) and mounts the app at the "
         "root; elsewhere an encoded `/` in a parameter splits it and the route does not match.\n"
         "- `GET /openapi.json` answers the contract's OpenAPI document as `application/json`, byte for byte "
         "what `zarn openapi` writes. `init_app` adds that route, outside every middleware hook; the document "
         "is embedded in `openapi.py` when the code is generated, so nothing is read at run time. "
         "`\"openapi\": {\"serve\": \"/docs/openapi.json\"}` in `zarn.config.json` moves it, "
         "`\"serve\": false` leaves the route and `openapi.py` out.\n";
    b += "\n## Run\n\n```bash\npython app.py\n```\n";
    return r;
}

}  // namespace zarn::python
