// The Node backend's part of the generated README: its files, the packages
// to install (the versions the toolchain test proves), and a server.ts that
// mounts one router with its service and middleware.
#include "backends/node/readme.h"

#include "backends/node/node.h"
#include "emitter/helpers.h"
#include "emitter/toolchain_versions.h"

namespace zarn::node {
namespace {

// pinned gives "name@version", or the bare name when the lock lacks it.
std::string pinned(std::string_view name) {
    std::string out(name);
    // An empty version leaves the bare name, which npm resolves to the package's default release.
    if (auto v = emitter::NodePackageVersion(name); !v.empty()) {
        out += '@';
        out += v;
    }
    return out;
}

// ServerHome is where the README puts server.ts: the nearest folder that
// holds both the one zarn runs from and the output folder. tsc lays out
// dist/ below the common folder of the files it compiles, so only there
// does `node dist/server.js` find the server. `dir` is that folder as seen
// from where zarn runs ("." or "..", "../.."), `base` the output folder as
// seen from it. An absolute output folder, or one that holds the folder zarn
// runs from, is reached as it is.
struct ServerHome {
    std::string dir;
    std::string base;
};

// Splits the output folder into the leading climb and what lies below it. For example, "gen/node"
// gives dir "." and base "./gen/node", while "../../gen/node" gives dir "../.." and base
// "./gen/node".
ServerHome serverHome(const std::string& outDir) {
    // Output goes straight into the folder zarn runs from, so server.ts sits beside the generated
    // folders and imports start with "./interfaces/".
    if (outDir.empty() || outDir == ".") return {".", "."};
    if (outDir[0] == '/') return {".", outDir};
    std::string_view rest = outDir;
    std::string dir;
    // Each pass moves one leading "../" from rest to dir. Since rest is only a view into outDir,
    // outDir itself stays whole for the return below that hands it back.
    while (rest.rfind("../", 0) == 0) {
        dir += dir.empty() ? ".." : "/..";
        rest.remove_prefix(3);
    }
    // Nothing but climbing was given, so the output folder is an ancestor of the working one.
    // "../" ends here with rest empty and "../.." with rest "..", and both keep the path as given
    // with dir ".".
    if (rest.empty() || rest == "..") return {".", outDir};
    // The "./" matters because base becomes the start of import paths: without it,
    // "gen/routes/runtime" would be looked up as an installed package instead of a relative file.
    return {dir.empty() ? "." : dir, "./" + std::string(rest)};
}

// Builds the fenced server.ts example. The first module is wired in full and the others appear as
// commented calls. The names must be planned from this same contract, because modules are matched
// to their names by position.
std::string serverSnippet(const ast::AST& contract, const Names& names, const std::string& base) {
    std::string s = "```typescript\n// server.ts\nimport express from 'express';\n";
    // Null stands for a contract without modules. Emit writes routes/runtime.ts and
    // routes/openapi.ts only when there are modules, so everything that imports or calls them
    // hangs on this pointer and the example shrinks to a bare Express app.
    const ast::Module* first = contract.Modules.empty() ? nullptr : &contract.Modules.front();
    std::string service, router, middleware;
    if (first != nullptr) {
        const ModuleNames& mn = names.modules.front();
        // The constant is built from the lower-case file base, so a module Users normally gives
        // usersService, typed by the interface IUsersService.
        service = mn.Base + "Service";
        router = mn.Router;
        s += "import type { " + mn.Service + " } from '" + base + "/interfaces/" + mn.Service + "';\n";
        s += "import { " + router + " } from '" + base + "/routes/" + mn.Base + ".routes';\n";
        s += "import { openapiRouter } from '" + base + "/routes/openapi';\n";
        s += "import { finishRouter } from '" + base + "/routes/runtime';\n";
        s += "\n";
        s += "const notImplemented = () => Object.assign(new Error('not implemented'), { status: 501 });\n";
        s += "\n";
        s += "// Your implementation of the service: one method per action.\n";
        s += "const " + service + ": " + mn.Service + " = {\n";
        // The contract's own name is used rather than the plan's quoted Member, since an object
        // literal may have a method called new. TypeScript accepts methods that take fewer
        // parameters than the interface declares, and a body that only throws fits whatever result
        // is promised.
        for (const auto& a : first->Actions) s += "  async " + a.Name + "() {\n    throw notImplemented();\n  },\n";
        s += "};\n";
    }
    s += "\nconst app = express();\n";
    s += "const router = express.Router();\n";
    if (first != nullptr) {
        // This call holds even when serving is turned off, because emitOpenAPIRoute still exports
        // an openapiRouter that registers nothing.
        s += "openapiRouter(router); // the contract's OpenAPI document, at GET /openapi.json unless configured\n";
        // With no middleware named, the third argument is dropped altogether; otherwise each name
        // gets a pass-through function so that the example runs before real ones exist.
        const auto hooks = emitter::CollectModuleMiddleware(*first);
        s += router + "(router, " + service;
        if (!hooks.empty()) {
            s += ", {\n";
            for (const auto& n : hooks)
                s += "  " + n + ": (req, res, next) => next(), // your middleware: call next() or answer\n";
            s += "}";
        }
        s += ");\n";
        // Starts at 1 because the first module is already wired above. These lines are comments in
        // the example, as their placeholders would not compile: a module Orders might give "//
        // ordersRouter(router, <your IOrdersService>);".
        for (std::size_t i = 1; i < contract.Modules.size(); ++i) {
            const auto& m = contract.Modules[i];
            s += "// " + names.modules[i].Router + "(router, <your " + names.modules[i].Service + ">";
            if (!emitter::CollectModuleMiddleware(m).empty()) s += ", <its middleware>";
            s += ");\n";
        }
    }
    // Stays behind the factory calls, including the commented ones a reader may enable, because it
    // answers whatever no earlier route took.
    if (first != nullptr) s += "finishRouter(router); // after every router factory: 404, 405 and error answers\n";
    s += "app.use(router);\n";
    s += "app.listen(3000, () => console.log('listening on http://localhost:3000'));\n```\n";
    return s;
}

}  // namespace

// Fills Structure with the file table and Body with Markdown, section by section. The output
// folder is resolved first, since the install, ownership, wiring and run sections all have to name
// the same place for server.ts.
emitter::ReadmeSection nodeReadme(const ast::AST& contract, const emitter::ReadmeContext& context) {
    emitter::ReadmeSection r;
    r.Structure = {
        {"types/{module}.ts", "TypeScript interfaces and enums per module"},
        {"types/index.ts", "Barrel re-export of all type files"},
        {"interfaces/", "Service contracts (one per module)"},
        {"routes/", "Route registration functions with validation"},
        {"routes/openapi.ts", "The contract's OpenAPI document and the route that serves it"},
        {"schemas/schemas.ts", "Zod validation schemas"},
        {"index.ts", "Barrel export for clean imports"},
        {"package.json", "Package alias (`@zarn/generated`)"},
    };
    const ServerHome home = serverHome(context.OutDir);
    const std::string& base = home.base;
    // Worded to follow "in" in the middle of a sentence as well as "In" at the head of one,
    // because three sections insert it. Keep it a noun phrase without a full stop.
    const std::string where = home.dir == "."
                                  ? std::string("the folder you run zarn from")
                                  : "`" + home.dir + "` (as seen from where you run zarn), the folder that holds both "
                                                     "this one and the one you run zarn from";
    std::string& b = r.Body;
    b += "## Install\n\n";
    b += "The server code needs Express and Zod, and TypeScript to compile it. These are the versions zarn's "
         "own tests run the generated code with; install them in " +
         where + ", so that `server.ts` and this folder both find them:\n\n";
    b += "```bash\n";
    b += "npm install " + pinned("express") + " " + pinned("zod") + "\n";
    b += "npm install --save-dev " + pinned("typescript") + " " + pinned("@types/express") + " " +
         pinned("@types/node") + "\n";
    b += "```\n\n";
    b += "## Your Code and Zarn's\n\n";
    b += "The files listed under Structure, this README and `.zarn-manifest.json` (zarn's record of what it "
         "wrote) are zarn's: every `zarn generate` rewrites them, so an edit made to them is lost. Your code "
         "goes outside this folder: `server.ts` below, your service implementations and your middleware live "
         "in " +
         where + " (they reach this folder as `" + base +
         "`). zarn writes nothing outside this folder but its `.zarn-cache.json` where it runs, so a new run "
         "keeps your files as they are; when the contract changes, `tsc` names what your implementation no "
         "longer matches.\n\n";
    b += "## Wire Up the Server\n\n";
    b += "Implement each service interface, call each router factory with an Express router, your service and "
         "the middleware its actions name, then `finishRouter` on that router:\n\n";
    // The plan is worked out again here because no Index is passed in. It depends on the contract
    // alone, so it matches the names the emitted files use. The temporary lives until the call
    // returns, and the snippet comes back as its own string.
    b += serverSnippet(contract, Names(contract), base);
    // This text is fixed, not derived from the contract or the routes. A change to the statuses,
    // size limit, error shapes or call order in the generated code has to be repeated here by
    // hand. The newline right after the opening delimiter gives the blank line that parts the code
    // fence from the paragraph.
    b += R"(
What the generated routes do, so that every request gets the contract's answer:

- **Middleware.** A router factory takes one function per middleware name its actions use; a name left out
  fails when the router is built. An action's hooks run in the contract's order, before its body is read,
  and only on the actions that name them. A hook calls `next()` to go on, or answers the request itself
  (`res.status(401).json({ error: 'unauthorized' })`) to refuse it.
- **Bodies.** Do not mount `express.json()` (or another body parser) ahead of the routers: an action reads
  its own body after its middleware. It takes `application/json` only (415 `{"error": "unsupported media
  type"}` otherwise) and up to 1 MiB (413); a body that is not one JSON value is a validation failure.
- **Validation.** A body or query that does not fit the contract answers 400 with
  `{"error": "Validation failed", "details": [{"path": "tags[0]", "message": "expected string"}, ...]}`:
  every problem at once, each at its wire path (`""` for the whole body, the parameter name for a query),
  never repeating the value sent. `null` is refused for every field, optional and defaulted ones included.
  An `int` is a JSON whole number within ±(2^53−1); query texts read strictly (`n=`, `b=1`, a key given
  twice are refused; unknown keys are ignored).
- **Errors.** A service fails with an HTTP status by throwing an error that carries `status` (or
  `statusCode`): the answer is that status and `{"error": <its message>}`. Any other error is logged with
  `console.error` and answers 500 `{"error": "internal server error"}`, without its text.
- **OpenAPI.** `openapiRouter(router)` serves the contract's OpenAPI document at `GET /openapi.json`,
  byte for byte what `zarn openapi` writes, as `application/json` and behind no middleware. The text is
  embedded in `routes/openapi.ts` when the tree is generated; nothing is read at run time. The
  configuration's `"openapi": {"serve": "/other/path.json"}` moves it, `"serve": false` turns it off (the
  function then registers nothing). Call it before the router factories, so no contract route shadows it.
- **Routing.** `finishRouter(router)` answers a path no route knows with 404 `{"error": "not found"}`, a
  known path with another method with 405 `{"error": "method not allowed"}` and an `Allow` header, and
  turns errors thrown by middleware into the same error shape. Call it after every router factory; what
  you mount on the app after that router is never reached.
)";
    b += "\n## Run\n\nIn " + where + ":\n\n";
    b += "```bash\n";

    // The flags belong with serverSnippet: esModuleInterop is what lets its default import of
    // express compile and load under commonjs. Together, outDir and the folder named above put the
    // result at dist/server.js, the path the next command runs.
    b += "npx tsc --strict --esModuleInterop --skipLibCheck --target es2022 --module commonjs --outDir dist "
         "server.ts\n";
    b += "node dist/server.js\n";
    b += "```\n";
    return r;
}

}  // namespace zarn::node
