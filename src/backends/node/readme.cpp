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
    // The "@" is added only together with a version, so a package without one stays a valid npm
    // argument.
    if (auto v = emitter::NodePackageVersion(name); !v.empty()) {
        out += '@';
        out += v;
    }
    return out;
}

// importBase is how server.ts, in the folder zarn runs from, reaches the
// generated tree.
std::string importBase(const std::string& outDir) {
    if (outDir.empty() || outDir == ".") return ".";
    // Absolute and parent paths already work as import paths. Anything else needs the "./" added
    // below, or the import would be looked up as a package: "gen" gives "./gen", while "../gen"
    // stays as it is.
    if (outDir[0] == '/' || outDir.rfind("../", 0) == 0 || outDir == "..") return outDir;
    return "./" + outDir;
}

// Only the first module is wired up in real code; the others follow as commented-out calls. A
// contract without modules still gives a server, with an empty router.
std::string serverSnippet(const ast::AST& contract, const std::string& base) {
    std::string s = "```typescript\n// server.ts\nimport express from 'express';\n";
    const ast::Module* first = contract.Modules.empty() ? nullptr : &contract.Modules.front();
    std::string service, router, middleware;
    if (first != nullptr) {
        // These names must match what emitRoutes writes: a module UserProfiles gives
        // userprofilesRouter, imported from routes/userprofiles.routes. The interface import below
        // keeps the module's own case, as emitInterface does.
        const std::string file = nodeFileBase(first->Name);
        service = file + "Service";
        router = file + "Router";
        s += "import type { I" + first->Name + "Service } from '" + base + "/interfaces/I" + first->Name +
             "Service';\n";
        s += "import { " + router + " } from '" + base + "/routes/" + file + ".routes';\n";
        s += "\n";
        // The status property matters: the generated handlers answer with err.status before
        // falling back to 500, so an unwritten action replies 501.
        s += "const notImplemented = () => Object.assign(new Error('not implemented'), { status: 501 });\n";
        s += "\n";
        s += "// Your implementation of the service: one method per action.\n";
        s += "const " + service + ": I" + first->Name + "Service = {\n";
        // The stubs can leave out the parameters because TypeScript accepts a method with fewer
        // than its interface declares, and one that always throws fits every promised result type.
        for (const auto& a : first->Actions) s += "  async " + a.Name + "() {\n    throw notImplemented();\n  },\n";
        s += "};\n";
    }
    s += "\nconst app = express();\n";
    // This line has to come before the router is mounted, because handlers parse req.body as soon
    // as they run.
    s += "app.use(express.json()); // the routes read JSON request bodies\n";
    s += "const router = express.Router();\n";
    if (first != nullptr) {
        auto names = emitter::CollectModuleMiddleware(*first);
        s += router + "(router, " + service;
        // emitRoutes gives the factory its middleware parameter under the same condition, so the
        // argument is passed exactly when the signature has it.
        if (!names.empty()) {
            s += ", {\n";
            // Each placeholder calls next(), without which a request would never reach its
            // handler.
            for (const auto& n : names) s += "  " + n + ": (req, res, next) => next(), // your middleware\n";
            s += "}";
        }
        s += ");\n";
        for (std::size_t i = 1; i < contract.Modules.size(); ++i) {
            const auto& m = contract.Modules[i];
            s += "// " + nodeFileBase(m.Name) + "Router(router, <your I" + m.Name + "Service>";
            if (!emitter::CollectModuleMiddleware(m).empty()) s += ", <its middleware>";
            s += ");\n";
        }
    }
    s += "app.use(router);\n";
    // Closes the code fence opened at the start of the snippet, so the text appended after it is
    // plain Markdown again.
    s += "app.listen(3000, () => console.log('listening on http://localhost:3000'));\n```\n";
    return s;
}

}  // namespace

emitter::ReadmeSection nodeReadme(const ast::AST& contract, const emitter::ReadmeContext& context) {
    emitter::ReadmeSection r;
    r.Structure = {
        {"types/{module}.ts", "TypeScript interfaces and enums per module"},
        {"types/index.ts", "Barrel re-export of all type files"},
        {"interfaces/", "Service contracts (one per module)"},
        {"routes/", "Route registration functions with validation"},
        {"schemas/schemas.ts", "Zod validation schemas"},
        {"index.ts", "Barrel export for clean imports"},
        {"package.json", "Package alias (`@zarn/generated`)"},
    };
    const std::string base = importBase(context.OutDir);
    // b refers to r.Body, so every append below lands in the returned section.
    std::string& b = r.Body;
    b += "## Install\n\n";
    b += "The server code needs Express and Zod, and TypeScript to compile it. These are the versions zarn's "
         "own tests run the generated code with:\n\n";
    b += "```bash\n";
    b += "npm install " + pinned("express") + " " + pinned("zod") + "\n";
    // These are needed only to compile, hence the separate development install.
    b += "npm install --save-dev " + pinned("typescript") + " " + pinned("@types/express") + " " +
         pinned("@types/node") + "\n";
    b += "```\n\n";
    b += "## Wire Up the Server\n\n";
    b += "Implement each service interface, call each router factory with an Express router, your service and "
         "the middleware its actions name, and parse JSON bodies before the routes:\n\n";
    b += serverSnippet(contract, base);
    b += "\n## Run\n\n";
    b += "```bash\n";
    // The --esModuleInterop flag lets the snippet's default import of express work with a CommonJS
    // package.
    b += "npx tsc --strict --esModuleInterop --skipLibCheck --target es2022 --module commonjs --outDir dist "
         "server.ts\n";
    b += "node dist/server.js\n";
    b += "```\n";
    return r;
}

}  // namespace zarn::node
