// routes/<m>_routes.py: register_<m>_routes adds one Flask view per action.
// A view validates the JSON body with its schema, calls the service and
// turns the result, or the error, into a response.
#include <string>
#include <unordered_set>

#include "backends/python/python.h"
#include "emitter/helpers.h"
#include "emitter/text.h"
#include "support/fsutil.h"

namespace zarn::python {
namespace {

constexpr std::string_view kErrorsCall = "e.errors(include_url=False, include_context=False, include_input=False)";


// queryReading is the call that turns request.args into what the query's
// schema reads: which fields (own and inherited, by their contract names)
// take every value of the query string, and which are parsed from JSON.
std::string queryReading(const emitter::ContractIndex& index, const std::string& queryModel) {
    const ast::AST& contract = index.Contract();
    std::vector<std::string> lists, nested;
    const ast::Model* m = index.FindModel(queryModel);
    // The chain of parents is finite in a valid contract; the bound only
    // guards the loop.
    for (std::size_t depth = 0; m != nullptr && depth <= contract.Models.size(); ++depth) {
        for (const auto& f : m->Fields) {
            if (f.IsArray) lists.push_back(pyStr(f.Name, '\''));
            const bool isModel = !f.IsMap && index.FindModel(f.Type) != nullptr;
            if (f.IsMap || isModel) nested.push_back(pyStr(f.Name, '\''));
        }
        m = m->Extends.empty() ? nullptr : index.FindModel(m->Extends);
    }
    auto tuple = [](const std::vector<std::string>& items) {
        std::string t(1, '(');
        t += emitter::Join(items, ", ");
        t += items.size() == 1 ? ",)" : ")";
        return t;
    };
    std::string call = "_zarn_query(request.args";
    if (!lists.empty()) call += ", lists=" + tuple(lists);
    if (!nested.empty()) call += ", nested=" + tuple(nested);
    return call + ")";
}

void writeFlaskHandler(std::string& out, const emitter::ContractIndex& index, const std::string& m,
                       const ast::Module& module, const ast::Action& a) {
    const std::string view = m + "_" + emitter::ToSnakeCase(a.Name);
    const std::string fullPath = module.Prefix + a.Path;
    const std::vector<std::string> params = pyPathParams(fullPath);

    if (!a.Description.empty()) out += "\n    # " + pyCommentText(a.Description) + "\n";
    out += "\n    def " + view + "(" + emitter::Join(params, ", ") + "):\n";

    if (!a.Input.empty() || !a.Query.empty()) {
        // A body or query that is missing, not JSON or not valid for its
        // schema is the client's fault: 400 with the validation details,
        // which leave out what was sent. get_json(silent) gives None for a
        // body that is not JSON, which the schema rejects like any bad body.
        out += "        try:\n";
        // A GET carries no body: the client sends its input in the query
        // string, as it does a query.
        if (!a.Input.empty() && a.Method == "GET")
            out += "            input = _zarn_input(" + a.Input + "Schema, " + queryReading(index, a.Input) + ")\n";
        else if (!a.Input.empty())
            out += "            input = _zarn_input(" + a.Input + "Schema, request.get_json(silent=True))\n";
        if (!a.Query.empty())
            out += "            query = _zarn_input(" + a.Query + "Schema, " + queryReading(index, a.Query) + ")\n";
        out += "        except ValidationError as e:\n";
        out += "            return jsonify({'error': 'Validation failed', 'details': " + std::string(kErrorsCall) +
               "}), 400\n";
    }

    std::vector<std::string> args = params;
    if (!a.Input.empty()) args.emplace_back("input");
    if (!a.Query.empty()) args.emplace_back("query");
    const std::string call = "service." + pyMethodName(a.Name) + "(" + emitter::Join(args, ", ") + ")";
    const std::string created = a.Method == "POST" ? ", 201" : "";

    out += "        try:\n";
    if (a.Output.empty()) {
        // No output: an empty body, as every stack answers it.
        out += "            " + call + "\n";
        if (a.Method == "DELETE") out += "            return '', 204\n";
        else out += "            return ''" + std::string(a.Method == "POST" ? ", 201" : ", 200") + "\n";
    } else if (index.FindModel(a.Output) != nullptr) {
        // A model answer goes out through its schema: the contract's names.
        const std::string schema = a.Output + "Schema";
        out += "            result = " + call + "\n";
        if (a.OutputArray)
            out += "            return jsonify([_zarn_output(" + schema + ", item) for item in result])" + created + "\n";
        else
            out += "            return jsonify(_zarn_output(" + schema + ", result))" + created + "\n";
    } else {
        out += "            result = " + call + "\n";
        out += "            return jsonify(result)" + created + "\n";
    }
    out += "        except Exception as e:\n";
    out += "            return _service_error(e)\n";

    // The first middleware listed ends up outermost.
    for (auto it = a.Middleware.rbegin(); it != a.Middleware.rend(); ++it) {
        out += "    " + view + " = middleware[" + pyStr(*it, '\'') + "](" + view + ")\n";
    }
    out += "    app.add_url_rule(" + pyStr(pyFlaskRule(fullPath), '\'') + ", '" + view + "', " + view +
           ", methods=['" + a.Method + "'])\n";
}

// Every routes file answers a failing service the same way.
constexpr std::string_view kServiceError = R"PY(

def _service_error(e):
    """A service error answers with its own status (its status or status_code,
    or the code of a Flask/werkzeug HTTP error) and its message; any other
    failure is a 500."""
    status = getattr(e, 'status', None)
    if status is None:
        status = getattr(e, 'status_code', None)
    if status is None and isinstance(e, HTTPException):
        status = e.code
    if not isinstance(status, int) or isinstance(status, bool) or not 100 <= status <= 599:
        status = 500
    message = e.description if isinstance(e, HTTPException) and e.description else str(e)
    return jsonify({'error': message}), status

)PY";

}  // namespace

std::string routesFile(const emitter::ContractIndex& index, const ast::Module& module) {
    const std::string m = pyLowerName(module.Name);
    const std::vector<std::string> middleware = emitter::CollectModuleMiddleware(module);
    // What the module imports from the schemas module: the schemas of its
    // inputs, queries and model outputs, then the helpers it calls.
    std::vector<std::string> schemas;
    std::unordered_set<std::string> seen;
    bool validates = false, answersModel = false, readsQuery = false;
    for (const auto& a : module.Actions) {
        if (!a.Input.empty() && seen.insert(a.Input).second) schemas.push_back(a.Input + "Schema");
        if (!a.Query.empty() && seen.insert(a.Query).second) schemas.push_back(a.Query + "Schema");
        const bool modelOut = !a.Output.empty() && index.FindModel(a.Output) != nullptr;
        if (modelOut && seen.insert(a.Output).second) schemas.push_back(a.Output + "Schema");
        validates = validates || !a.Input.empty() || !a.Query.empty();
        answersModel = answersModel || modelOut;
        readsQuery = readsQuery || !a.Query.empty() || (!a.Input.empty() && a.Method == "GET");
    }
    if (validates) schemas.emplace_back("_zarn_input");
    if (answersModel) schemas.emplace_back("_zarn_output");
    if (readsQuery) schemas.emplace_back("_zarn_query");

    std::string out(kBanner);
    out += "from flask import request, jsonify\n";
    if (validates) out += "from pydantic import ValidationError\n";
    if (!middleware.empty()) out += "from typing import Callable, Dict\n";
    out += "from werkzeug.exceptions import HTTPException\n";
    out += "from ..interfaces.i_" + m + "_service import I" + module.Name + "Service\n";
    if (!schemas.empty()) out += "from ..schemas.schemas import " + emitter::Join(schemas, ", ") + "\n";
    out += kServiceError;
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
    for (const auto& a : module.Actions) writeFlaskHandler(out, index, m, module, a);
    out += "\n";
    return out;
}

Status emitRoutes(const emitter::ContractIndex& index, emitter::OutputSink& sink, const ast::Module& module) {
    return sink.Write("routes/" + pyLowerName(module.Name) + "_routes.py", routesFile(index, module));
}

}  // namespace zarn::python
