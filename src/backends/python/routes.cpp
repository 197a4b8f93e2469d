// routes/<m>_routes.py: register_<m>_routes adds one Flask view per action.
// A view decodes its path parameters, validates the JSON body and the query
// with their schemas, calls the service and turns the result, or the error,
// into a response, with the helpers of runtime.py.
#include <algorithm>
#include <string>
#include <unordered_set>

#include "backends/python/python.h"
#include "emitter/helpers.h"
#include "emitter/text.h"
#include "support/fsutil.h"

namespace zarn::python {
namespace {

// Appends one action as a view nested in the module's register function, hence the four-space base
// indent. The text follows the order Python must run it: decode the path, check input and query,
// call the service, wrap in hooks, add the route. `an` must hold the names worked out for this
// same action `a`.
void writeFlaskHandler(std::string& out, const emitter::ContractIndex& index, const PyNames& names,
                       const PyQueryReadings& readings, const ast::Action& a, const PyActionNames& an) {
    const std::string& view = an.View;
    const std::vector<std::string>& params = an.Params;

    if (!a.Description.empty()) {
        out += "\n    # ";
        pyAppendCommentText(out, a.Description);
        out += '\n';
    }
    emitter::Append(out, "\n    def ", view, '(');
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i > 0) out += ", ";
        out += params[i];
    }
    out += "):\n";

    // Path parameters arrive with "%" and "/" still escaped (runtime.py).
    for (const std::string& p : params) emitter::Append(out, "        ", p, " = _zarn_path(", p, ")\n");

    // A body or query that does not fit its schema is the client's fault:
    // 400 with every problem, none repeating what was sent. A GET carries no
    // body: the client sends its input in the query string, as it does a
    // query. With both a body and a query, the problems of both are told.
    auto readInput = [&] {
        // Writes the assignment without its indent, which the caller has already put out inside a
        // `try:`. The position goes straight to `names.Schema`, so this relies on `a.Input` naming
        // a model of the contract.
        emitter::Append(out, "input = _zarn_input(", names.Schema(index.ModelPos(a.Input)), ", ");
        if (a.Method == "GET")
            readings.Append(out, a.Input);
        else
            out += "_zarn_body()";
        out += ")\n";
    };
    auto readQuery = [&] {
        emitter::Append(out, "query = _zarn_input(", names.Schema(index.ModelPos(a.Query)), ", ");
        readings.Append(out, a.Query);
        out += ")\n";
    };
    // Each reading gets its own `try`, so a body that fails does not keep the query from being
    // checked. Two body problems and one query problem come back as one answer listing three.
    if (!a.Input.empty() && !a.Query.empty()) {
        out += "        problems = []\n";
        out += "        try:\n            ";
        readInput();
        out += "        except ValidationFailed as e:\n            problems += e.details\n";
        out += "        try:\n            ";
        readQuery();
        out += "        except ValidationFailed as e:\n            problems += e.details\n";
        out += "        if problems:\n            return ValidationFailed(problems).response()\n";
    } else if (!a.Input.empty() || !a.Query.empty()) {
        // With one reading there is nothing to merge, so the caught exception builds the answer
        // itself.
        out += "        try:\n            ";
        if (!a.Input.empty())
            readInput();
        else
            readQuery();
        out += "        except ValidationFailed as e:\n            return e.response()\n";
    }

    auto call = [&] {
        // Arguments are passed by position: path parameters, then input, then query. The service
        // stub in the README lists its parameters in that same order, so a change here must be
        // made there too. `sep` stays empty until something is written, so an action with only a
        // query gives `(query)`, without a leading comma.
        emitter::Append(out, "service.", an.Method, "(");
        std::string_view sep;
        for (const std::string& p : params) {
            emitter::Append(out, sep, p);
            sep = ", ";
        }
        if (!a.Input.empty()) {
            emitter::Append(out, sep, "input");
            sep = ", ";
        }
        if (!a.Query.empty()) emitter::Append(out, sep, "query");
        out += ')';
    };
    // Flask reads a returned `body, 201` pair as body and status; with nothing appended it answers
    // 200. A DELETE that has an output therefore answers 200, and 204 is left to the DELETE
    // without one.
    const std::string_view created = a.Method == "POST" ? ", 201" : "";

    out += "        try:\n";
    if (a.Output.empty()) {
        // No output: an empty body, as every stack answers it.
        out += "            ";
        call();
        out += '\n';
        if (a.Method == "DELETE")
            out += "            return '', 204\n";
        else
            emitter::Append(out, "            return ''", a.Method == "POST" ? ", 201" : ", 200", "\n");
    } else if (const std::size_t out_model = index.ModelPos(a.Output); out_model != emitter::ContractIndex::npos) {
        // A model answer goes out through its schema: the contract's names.
        out += "            result = ";
        call();
        out += '\n';
        const std::string& schema = names.Schema(out_model);
        // For a list the schema is that of one item, so each element goes through `_zarn_output`
        // separately.
        if (a.OutputArray)
            emitter::Append(out, "            return jsonify([_zarn_output(", schema, ", item) for item in result])",
                created, "\n");
        else
            emitter::Append(out, "            return jsonify(_zarn_output(", schema, ", result))", created, "\n");
    } else {
        // An output that is not a model has no schema to pass through: the result goes to
        // `jsonify` as the service returned it, list or not.
        out += "            result = ";
        call();
        out += '\n';
        emitter::Append(out, "            return jsonify(result)", created, "\n");
    }
    // The `try` covers building the answer as well as the service call, so a result that fails in
    // `_zarn_output` or `jsonify` also ends in `_service_error`. The input checks stand before it
    // and answer for themselves.
    out += "        except Exception as e:\n";
    out += "            return _service_error(e)\n";

    // The first middleware listed ends up outermost.
    for (auto it = a.Middleware.rbegin(); it != a.Middleware.rend(); ++it) {
        // For hooks `a, b` this writes the wrap with `b` first and then with `a`, each rebinding
        // the view's name, so a request meets `a` before `b`.
        emitter::Append(out, "    ", view, " = middleware[");
        pyAppendStr(out, *it, '\'');
        emitter::Append(out, "](", view, ")\n");
    }
    // Must follow the wrapping: Flask keeps the function object it is handed, so a rule added
    // earlier would route to the bare view. The view name doubles as the endpoint, which Flask
    // requires to be distinct for different functions on one app.
    out += "    app.add_url_rule(";
    pyAppendStr(out, an.Rule, '\'');
    emitter::Append(out, ", '", view, "', ", view, ", methods=['", a.Method, "'])\n");
}

}  // namespace

// Works out, for each model, the nearest model at or above it in its chain of parents that
// declares a list field, and likewise a nested one. Append can then jump over ancestors that
// contribute nothing instead of visiting the whole chain for every action.
PyQueryReadings::PyQueryReadings(const emitter::ContractIndex& index, const PyNames& names)
    : index_(index), names_(names) {
    const ast::AST& contract = index.Contract();
    const std::size_t n = contract.Models.size();
    nextList_.assign(n, npos);
    nextNested_.assign(n, npos);
    looping_.assign(n, 0);
    std::vector<char> hasList(n, 0), hasNested(n, 0), state(n, 0);  // state: 0 new, 1 on the walk, 2 done
    for (std::size_t p = 0; p < n; ++p) {
        const auto& fields = contract.Models[p].Fields;
        const auto refs = index.Fields(p);
        for (std::size_t k = 0; k < fields.size(); ++k) {
            hasList[p] |= fields[k].IsArray;
            // Maps and references to models both count as nested. `refs[k]` describes the same
            // field as `fields[k]`.
            hasNested[p] |= fields[k].IsMap || refs[k].type.model != npos;
        }
    }
    std::vector<std::size_t> walk;
    for (std::size_t p = 0; p < n; ++p) {
        walk.clear();
        std::size_t q = p;
        // Stopping at a model whose state is set means each model is walked once, however many
        // children share it.
        for (; q != npos && state[q] == 0; q = index.Parent(q)) {
            state[q] = 1;
            walk.push_back(q);
        }
        // q is where the walk stopped: the chain's end, a model already
        // worked out, or one on this walk (a loop).
        const bool loops = q != npos && (state[q] == 1 || looping_[q]);
        // Runs from the topmost ancestor down, so the parent's entries are filled in before the
        // child copies them. If C extends B extends A and only A has a list, all three entries
        // point at A.
        for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
            const std::size_t x = *it;
            state[x] = 2;
            // Also set for a model that merely leads into a loop without being part of it, since
            // its chain has no end either.
            looping_[x] = loops;
            const std::size_t up = index.Parent(x);
            // Under a loop the parent's entry may not be worked out yet, so npos is stored; such
            // models are read by `appendLooping`, which does not use these tables.
            nextList_[x] = hasList[x] ? x : (up == npos || loops ? npos : nextList_[up]);
            nextNested_[x] = hasNested[x] ? x : (up == npos || loops ? npos : nextNested_[up]);
        }
    }
}

void PyQueryReadings::appendTuple(std::string& out, std::string_view key, std::size_t model,
                                  const std::vector<std::size_t>& next, bool lists) const {
    // Writes the names from the model itself first, then those of its ancestors, or nothing at all
    // when there are none. `next` and `lists` must agree: `nextList_` with true, `nextNested_`
    // with false. No bound guards the walk, so it is meant only for models not marked in
    // `looping_`.
    const ast::AST& contract = index_.Contract();
    bool first = true;
    std::size_t count = 0;
    for (std::size_t q = next[model]; q != npos;) {
        const auto& fields = contract.Models[q].Fields;
        const auto refs = index_.Fields(q);
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const bool wanted = lists ? fields[k].IsArray : fields[k].IsMap || refs[k].type.model != npos;
            if (!wanted) continue;
            // The key and the parenthesis wait for the first name, so that no empty argument is
            // written.
            if (first) emitter::Append(out, key, '(');
            if (!first) out += ", ";
            first = false;
            pyAppendStr(out, fields[k].Name, '\'');
            ++count;
        }
        const std::size_t up = index_.Parent(q);
        // Goes on from the parent's entry rather than the parent, which skips ancestors with no
        // wanted field.
        q = up == npos ? npos : next[up];
    }
    // Python needs the comma in a tuple of one: `('tags',)` is a tuple, `('tags')` just a string.
    if (!first) out += count == 1 ? ",)" : ")";
}

// appendLooping reads a model whose chain of parents runs into a loop, which
// no valid contract has: the chain is walked as written, the bound ending it.
void PyQueryReadings::appendLooping(std::string& out, std::size_t model) const {
    const ast::AST& contract = index_.Contract();
    std::vector<std::string_view> lists, nested;
    const ast::Model* m = &contract.Models[model];
    // Visits at most one model more than the contract has. With two models extending each other
    // the walk is A, B, A, so A's names appear twice in the tuple.
    for (std::size_t depth = 0; m != nullptr && depth <= contract.Models.size(); ++depth) {
        for (const auto& f : m->Fields) {
            if (f.IsArray) lists.push_back(f.Name);
            const bool isModel = !f.IsMap && index_.FindModel(f.Type) != nullptr;
            if (f.IsMap || isModel) nested.push_back(f.Name);
        }
        m = m->Extends.empty() ? nullptr : index_.FindModel(m->Extends);
    }
    auto tuple = [&](std::string_view key, const std::vector<std::string_view>& items) {
        if (items.empty()) return;
        emitter::Append(out, key, '(');
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) out += ", ";
            pyAppendStr(out, items[i], '\'');
        }
        out += items.size() == 1 ? ",)" : ")";
    };
    tuple(", lists=", lists);
    tuple(", nested=", nested);
}

void PyQueryReadings::Append(std::string& out, std::string_view model) const {
    // A name that is no model of the contract still gets a schema name, built from the text
    // itself, but no `lists` or `nested`, as there are no fields to read them from.
    const std::size_t p = index_.ModelPos(model);
    emitter::Append(out, "_zarn_query(request.args, ", p == npos ? std::string(model) + "Schema" : names_.Schema(p));
    if (p != npos) {
        if (looping_[p]) {
            appendLooping(out, p);
        } else {
            appendTuple(out, ", lists=", p, nextList_, true);
            appendTuple(out, ", nested=", p, nextNested_, false);
        }
    }
    out += ')';
}

std::string routesFile(const emitter::ContractIndex& index, std::size_t module) {
    // Builds the names and readings of the whole contract for this one call. When writing several
    // modules, build them once and use the overload below.
    const PyNames names(index.Contract());
    return routesFile(index, names, PyQueryReadings(index, names), module);
}

std::string routesFile(const emitter::ContractIndex& index, const PyNames& names, const PyQueryReadings& readings,
                       std::size_t mi) {
    // Goes over the actions twice: the imports stand at the top of the Python file, so what the
    // views will need is gathered before any view is written.
    const ast::Module& module = index.Contract().Modules[mi];
    const PyModuleNames& mn = names.Module(mi);
    const std::vector<std::string> middleware = emitter::CollectModuleMiddleware(module);
    // What the module imports from the schemas module: the schemas of its
    // inputs, queries and model outputs, then the helpers it calls.
    std::vector<std::size_t> schemas;
    // Serves only to drop duplicates; `schemas` keeps the order of first use, so the import line
    // comes out the same on every run.
    std::unordered_set<std::size_t> seen;
    bool validates = false, answersModel = false, readsQuery = false, readsBody = false, jsonOut = false,
         hasParams = false;
    for (std::size_t ai = 0; ai < module.Actions.size(); ++ai) {
        const ast::Action& a = module.Actions[ai];
        for (const std::string* name : {&a.Input, &a.Query, &a.Output}) {
            const std::size_t p = name->empty() ? emitter::ContractIndex::npos : index.ModelPos(*name);
            if (p != emitter::ContractIndex::npos && seen.insert(p).second) schemas.push_back(p);
        }
        const bool modelOut = !a.Output.empty() && index.FindModel(a.Output) != nullptr;
        validates = validates || !a.Input.empty() || !a.Query.empty();
        answersModel = answersModel || modelOut;
        jsonOut = jsonOut || !a.Output.empty();
        // These flags must mirror the choices in `writeFlaskHandler`, or a view would use a name
        // that was not imported. A GET with an input needs `request` and `_zarn_query`, whereas a
        // POST with one needs `_zarn_body`.
        readsQuery = readsQuery || !a.Query.empty() || (!a.Input.empty() && a.Method == "GET");
        readsBody = readsBody || (!a.Input.empty() && a.Method != "GET");
        hasParams = hasParams || !mn.Actions[ai].Params.empty();
    }

    std::string out(kBanner);
    // An estimate to save reallocations, not a limit: three actions reserve 5120 bytes.
    out.reserve(2048 + 1024 * module.Actions.size());
    if (readsQuery || jsonOut) {
        out += "from flask import ";
        out += readsQuery && jsonOut ? "request, jsonify\n" : readsQuery ? "request\n" : "jsonify\n";
    }
    if (!middleware.empty()) out += "from typing import Callable, Dict\n";
    emitter::Append(out, "from ..interfaces.i_", mn.File, "_service import ", mn.Interface, "\n");
    {
        // The first helper wanted brings the import's opening words and later ones a comma.
        // `_zarn_ready` is wanted in every module, so the line is never left without a name.
        std::string_view sep = "from ..runtime import ";
        for (auto [wanted, helper] :
             {std::pair{validates, "ValidationFailed"}, std::pair{readsBody, "_zarn_body"},
              std::pair{!middleware.empty(), "_zarn_hooks"}, std::pair{validates, "_zarn_input"},
              std::pair{answersModel, "_zarn_output"}, std::pair{hasParams, "_zarn_path"},
              std::pair{readsQuery, "_zarn_query"}, std::pair{true, "_zarn_ready"},
              std::pair{!module.Actions.empty(), "_service_error"}}) {
            if (!wanted) continue;
            emitter::Append(out, sep, helper);
            sep = ", ";
        }
        out += "\n";
    }
    if (!schemas.empty()) {
        std::string_view sep = "from ..schemas.schemas import ";
        for (std::size_t p : schemas) {
            emitter::Append(out, sep, names.Schema(p));
            sep = ", ";
        }
        out += "\n";
    }
    out += "\n\n";
    const std::string& where = mn.Register;
    emitter::Append(out, "def ", where, "(app, service: ", mn.Interface);
    // The parameter exists only when some action names a hook; the README's example call passes
    // its dict under the same condition.
    if (!middleware.empty()) out += ", middleware: Dict[str, Callable]";
    out += ") -> None:\n";
    if (!module.Description.empty()) {
        out += "    \"\"\"";
        pyAppendDocText(out, module.Description);
        out += "\"\"\"\n";
    }
    // Start-up fails, naming what is missing, before any route is added: the
    // app without init_app, or a hook the actions name.
    emitter::Append(out, "    _zarn_ready(app, '", where, "')\n");
    if (!middleware.empty()) {
        out += "    _zarn_hooks(middleware, (";
        for (std::size_t i = 0; i < middleware.size(); ++i) {
            if (i > 0) out += ", ";
            pyAppendStr(out, middleware[i], '\'');
        }
        // A single hook needs the trailing comma here too: without it `_zarn_hooks` would be given
        // a string instead of a tuple.
        emitter::Append(out, middleware.size() == 1 ? ",), '" : "), '", where, "')\n");
    }
    // A module without actions adds nothing here, and the `_zarn_ready` call above still gives the
    // function a body, which Python demands.
    for (std::size_t ai = 0; ai < module.Actions.size(); ++ai)
        writeFlaskHandler(out, index, names, readings, module.Actions[ai], mn.Actions[ai]);
    out += "\n";
    return out;
}

Status emitRoutes(const emitter::ContractIndex& index, const PyNames& names, const PyQueryReadings& readings,
                  emitter::OutputSink& sink, std::size_t module) {
    // The path has to match the import the README shows, `routes.<module file>_routes`. The sink's
    // status is handed back unchanged for the caller to check.
    return sink.Write("routes/" + names.Module(module).File + "_routes.py",
                      routesFile(index, names, readings, module));
}

}  // namespace zarn::python
