// routes/<m>_routes.py: register_<m>_routes adds one Flask view per action.
// A view validates the JSON body with its schema, calls the service and
// turns the result, or the error, into a response.
#include <string>
#include <unordered_set>

#include "backends/python/python.h"
#include "emitter/helpers.h"
#include "support/fsutil.h"

namespace zarn::python {
namespace {

void joinTo(std::string& out, const std::vector<std::string>& parts, std::string_view sep) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += sep;
        out += parts[i];
    }
}

void writeFlaskHandler(std::string& out, const std::string& m, const ast::Module& module,
                       const ast::Action& a) {
    const std::string view = m + "_" + emitter::ToSnakeCase(a.Name);
    const std::string fullPath = module.Prefix + a.Path;
    const std::vector<std::string> params = pyPathParams(fullPath);

    if (!a.Description.empty()) out += "\n    # " + pyCommentText(a.Description) + "\n";
    out += "\n    def " + view + "(";
    joinTo(out, params, ", ");
    out += "):\n";

    if (!a.Input.empty()) {
        // A body that is missing, not JSON or not valid for the schema is the
        // client's fault: 400 with the validation details. get_json(silent)
        // gives None for those, which the schema rejects like any bad body.
        out += "        try:\n";
        out += "            input = " + a.Input +
               "Schema.model_validate(request.get_json(silent=True)).model_dump()\n";
        out += "        except ValidationError as e:\n";
        out += "            return jsonify({'error': 'Validation failed', "
               "'details': e.errors(include_url=False, include_context=False)}), 400\n";
    }

    std::vector<std::string> args = params;
    if (!a.Input.empty()) args.emplace_back("input");
    if (!a.Query.empty()) args.emplace_back("request.args.to_dict()");
    std::string call = "service." + pyMethodName(a.Name) + "(";
    joinTo(call, args, ", ");
    call += ")";

    out += "        try:\n";
    if (a.Method == "DELETE" && a.Output.empty()) {
        out += "            " + call + "\n";
        out += "            return '', 204\n";
    } else if (a.Method == "POST") {
        out += "            result = " + call + "\n";
        out += "            return jsonify(result), 201\n";
    } else {
        out += "            result = " + call + "\n";
        out += "            return jsonify(result)\n";
    }
    out += "        except Exception as e:\n";
    out += "            status = getattr(e, 'status', getattr(e, 'status_code', 500))\n";
    out += "            return jsonify({'error': str(e)}), status\n";

    // The first middleware listed ends up outermost.
    for (auto it = a.Middleware.rbegin(); it != a.Middleware.rend(); ++it) {
        out += "    " + view + " = middleware[" + pyStr(*it, '\'') + "](" + view + ")\n";
    }
    out += "    app.add_url_rule(" + pyStr(pyFlaskRule(fullPath), '\'') + ", '" + view + "', " + view +
           ", methods=['" + a.Method + "'])\n";
}

}  // namespace

std::string routesFile(const ast::AST& contract, const ast::Module& module) {
    (void)contract;
    const std::string m = pyLowerName(module.Name);
    const std::vector<std::string> middleware = emitter::CollectModuleMiddleware(module);
    std::vector<std::string> schemas;
    std::unordered_set<std::string> seen;
    for (const auto& a : module.Actions) {
        if (!a.Input.empty() && seen.insert(a.Input).second) schemas.push_back(a.Input + "Schema");
    }

    std::string out(kBanner);
    out += "from flask import request, jsonify\n";
    if (!schemas.empty()) out += "from pydantic import ValidationError\n";
    if (!middleware.empty()) out += "from typing import Callable, Dict\n";
    out += "from ..interfaces.i_" + m + "_service import I" + module.Name + "Service\n";
    if (!schemas.empty()) {
        out += "from ..schemas.schemas import ";
        joinTo(out, schemas, ", ");
        out += "\n";
    }
    out += "\n";
    if (!middleware.empty()) {
        out += "def register_" + m + "_routes(app, service: I" + module.Name +
               "Service, middleware: Dict[str, Callable]) -> None:\n";
    } else {
        out += "def register_" + m + "_routes(app, service: I" + module.Name + "Service) -> None:\n";
    }
    if (!module.Description.empty()) out += "    \"\"\"" + pyDocText(module.Description) + "\"\"\"\n";
    // A function needs a body even when the module has no actions.
    if (module.Actions.empty() && module.Description.empty()) out += "    pass\n";
    for (const auto& a : module.Actions) writeFlaskHandler(out, m, module, a);
    out += "\n";
    return out;
}

Status emitRoutes(const ast::AST& contract, emitter::OutputSink& sink, const ast::Module& module) {
    return sink.Write("routes/" + pyLowerName(module.Name) + "_routes.py", routesFile(contract, module));
}

}  // namespace zarn::python
