// The controller of a module (app/Http/Controllers/<Module>Controller.php):
// one method per action that reads the request, builds the input and query
// models, calls the service and answers with JSON.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "backends/php/php.h"
#include "emitter/text.h"

namespace zarn::php {
namespace {

// Every failure of an action answers through Answer::failure: input that
// does not fit the contract 400 with the details, a wrong content type 415,
// a Laravel HTTP exception (abort(404, '...')) its own status and message,
// anything else 500 without its text, reported to Laravel's log.
constexpr std::string_view kCatch =
    "        } catch (\\Throwable $e) {\n"
    "            return \\App\\Http\\Zarn\\Answer::failure($e);\n"
    "        }\n"
    "    }\n";

void writePhpAction(std::string& out, const PhpNames& names, const ast::Action& action, const PhpActionNames& an,
                    const std::unordered_map<std::string, std::string>& local) {
    const auto& params = an.Params;
    const bool noOutput = action.Output.empty();

    out += "\n";
    if (!action.Description.empty()) out += "    /** " + phpDocText(action.Description) + " */\n";
    std::vector<std::string> head = {"Request $request"};
    for (const auto& p : params) head.push_back("string $" + p);
    out += "    public function " + an.ControllerMethod + "(" + emitter::Join(head, ", ") +
           "): \\Symfony\\Component\\HttpFoundation\\Response\n    {\n";
    out += "        try {\n";
    // The body and the query are read after the route's middleware ran;
    // when an action has both, their problems are answered together.
    std::string readInput, readQuery;
    if (!action.Input.empty()) {
        auto it = local.find(action.Input);
        const std::string& cls = it == local.end() ? names.Class(action.Input) : it->second;
        readInput = cls + "::fromJson(\\App\\Models\\Zarn\\Wire::body($request))";
    }
    if (!action.Query.empty())
        readQuery = "\\App\\Models\\" + names.Class(action.Query) +
                    "::fromQuery(\\App\\Models\\Zarn\\Wire::queryOf($request))->toArray()";
    if (!readInput.empty() && !readQuery.empty()) {
        out += "            [$input, $query] = \\App\\Models\\Zarn\\Wire::all(\n";
        out += "                static fn () => " + readInput + ",\n";
        out += "                static fn () => " + readQuery + ",\n";
        out += "            );\n";
    } else if (!readInput.empty()) {
        out += "            $input = " + readInput + ";\n";
    } else if (!readQuery.empty()) {
        out += "            $query = " + readQuery + ";\n";
    }

    std::vector<std::string> args;
    for (const auto& p : params) args.push_back("$" + p);
    if (!action.Input.empty()) args.push_back("$input");
    if (!action.Query.empty()) args.push_back("$query");
    const std::string call = "$this->service->" + an.Method + "(" + emitter::Join(args, ", ") + ")";

    // Success: POST 201, everything else 200; no output, an empty body (204
    // for DELETE).
    if (noOutput) {
        out += "            " + call + ";\n";
        if (action.Method == "DELETE")
            out += "            return response()->noContent();\n";
        else if (action.Method == "POST")
            out += "            return response()->noContent(201);\n";
        else
            out += "            return response()->noContent(200);\n";
    } else {
        out += "            $result = " + call + ";\n";
        out += action.Method == "POST" ? "            return response()->json($result, 201);\n"
                                       : "            return response()->json($result);\n";
    }
    out += kCatch;
}

}  // namespace

std::string controllerFile(const PhpNames& names, const ast::Module& module) {
    const PhpModuleNames& plan = names.Module(module);
    const std::string& iface = plan.Interface;
    const std::string& cls = plan.Controller;

    // The input models, in order of first use; one named like a name the
    // file already binds is imported under an alias.
    ImportNames imports({"Request", iface, cls, "Controller"});
    std::unordered_map<std::string, std::string> local;
    std::string uses;
    for (const auto& a : module.Actions) {
        if (a.Input.empty() || local.count(a.Input) > 0) continue;
        const std::string& model = names.Class(a.Input);
        std::string alias = imports.Alias(model);
        local.emplace(a.Input, alias);
        uses += "use App\\Models\\" + model + (alias == model ? "" : " as " + alias) + ";\n";
    }

    std::string out = fileHead();
    out += "namespace App\\Http\\Controllers;\n\n";
    out += "use Illuminate\\Http\\Request;\n";
        out += "use App\\Services\\" + iface + ";\n";
    out += uses + "\n";
    if (!module.Description.empty()) out += "/** " + phpDocText(module.Description) + " */\n";
    out += "class " + cls + " extends Controller\n{\n";
    out += "    public function __construct(\n";
    out += "        private readonly " + iface + " $service,\n";
    out += "    ) {}\n";
    for (std::size_t i = 0; i < module.Actions.size(); ++i)
        writePhpAction(out, names, module.Actions[i], plan.Actions[i], local);
    out += "}\n";
    return out;
}

Status emitController(const PhpNames& names, emitter::OutputSink& sink, const ast::Module& module) {
    return sink.Write("app/Http/Controllers/" + names.Module(module).Controller + ".php",
                      controllerFile(names, module));
}

}  // namespace zarn::php
