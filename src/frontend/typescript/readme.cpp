// The client's part of the generated README: its files and one call.
#include "frontend/typescript/readme.h"

#include "emitter/path_template.h"
#include "frontend/typescript/client.h"

namespace zarn::typescript {

// Builds the README section of the TypeScript client: the list of its files, then a body with one
// example call. client/types.ts is listed only when no backend supplies TypeScript types and
// clientTypesFile gives a text for this contract. The import path of the example is made from the
// output folder. The call is the first action that has neither an input nor a path parameter; when
// there is none, the example ends after the import.
emitter::ReadmeSection clientReadme(const ast::AST& contract, const emitter::ReadmeContext& context,
                                    const emitter::BackendEmitter* backend) {
    emitter::ReadmeSection r;
    r.Structure.push_back({"client/api.ts", "Frontend SDK (fetch-based, zero dependencies)"});
    const bool ownTypes = backend == nullptr || !backend->ProvidesTypeScriptTypes();
    if (ownTypes && !clientTypesFile(contract).empty()) {
        r.Structure.push_back({"client/types.ts", "The types the client uses"});
    }

    // An import path without a leading ./ would be looked up as a package, so "generated" becomes
    // "./generated", while "/abs/out" and "../out" already say where they are and stay.
    std::string base = context.OutDir;
    if (base.empty() || base == ".") {
        base = ".";
    } else if (base[0] != '/' && base.rfind("..", 0) != 0) {
        base.insert(0, "./");
    }
    // The example calls the first action that needs no arguments.
    std::string call;
    for (const auto& m : contract.Modules) {
        for (const auto& a : m.Actions) {
            // The prefix is checked together with the path, as a parameter in either one would
            // need an argument.
            if (!a.Input.empty() || !emitter::PathTemplate(m.Prefix + a.Path).Params().empty()) continue;
            call = "const result = await api." + m.Name + "." + a.Name + "();\n";
            break;
        }
        // The break above leaves only the loop over actions; this one ends the search over
        // modules.
        if (!call.empty()) break;
    }
    std::string& b = r.Body;
    b += "## Call the API\n\n";
    b += "`client/api.ts` has one typed function per action, grouped by module. It sends its requests to the "
         "address in `ZARN_API_URL` (or to the `baseUrl` of `zarn.config.json` when one is set):\n\n";
    b += "`client.ts` is yours: keep it outside this folder, whose client files zarn rewrites on every run; "
         "from the folder you run zarn from it reaches them through `" +
         base + "`.\n\n";
    b += "```typescript\n// client.ts\nimport { api } from '" + base + "/client/api';\n";
    if (!call.empty()) {
        b += "\nasync function main() {\n  " + call + "  console.log(result);\n}\nmain();\n";
    }
    b += "```\n";
    return r;
}

}  // namespace zarn::typescript
