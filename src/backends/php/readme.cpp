// The PHP backend's part of the generated README: its files, the PHP and
// Laravel releases the toolchain test runs on, and the service, binding and
// route mounting a Laravel application adds.
#include "backends/php/readme.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "backends/php/names.h"
#include "backends/php/php.h"
#include "emitter/contract_index.h"
#include "emitter/naming.h"
#include "emitter/text.h"

namespace zarn::php {
namespace {

// serviceSnippet implements the first module's interface, each method
// failing with 501. The declarations and uses are the generated interface's
// own, so the types are spelt as it spells them.
// implNames names the implementation of each module's service in
// app/Services: the module's name + "Service", or that + "Impl" (numbered)
// while an interface has it or, for the first module, whose service the
// README shows, a name its file imports (a model called UsersService;
// compared as PHP does, ignoring case).
std::vector<std::string> implNames(const ast::AST& contract, const PhpNames& names,
                                   const std::vector<std::string>& firstUses) {
    // Interfaces and implementations share app/Services, so every interface name is reserved
    // before any implementation is named. Modules users and iUsers show why: the interface of the
    // first is IUsersService, which is also the plain implementation name of the second, so that
    // one becomes IUsersServiceImpl.
    emitter::NameClaims claims(emitter::NameClaims::Fold::AsciiCase);
    for (const auto& m : contract.Modules) claims.Reserve(names.Module(m).Interface);
    std::vector<std::string> out;
    out.reserve(contract.Modules.size());
    for (const auto& m : contract.Modules) {
        const std::string name = capitalize(m.Name) + "Service";
        // A non-empty out means this is not the first module. The later services are only named in
        // the bindings, so imports do not concern them.
        if (!out.empty()) {
            out.push_back(claims.Claim(claims.Taken(name) ? name + "Impl" : name));
            continue;
        }
        // The copy keeps the imported names out of the shared claims, where they would needlessly
        // push later modules to an Impl name.
        emitter::NameClaims first = claims;  // the first file also binds its imports
        for (const auto& used : firstUses) first.Reserve(used);
        out.push_back(first.Claim(first.Taken(name) ? name + "Impl" : name));
        // The name was claimed in the copy only, so it is reserved here too; otherwise a later
        // module could be given the same one.
        claims.Reserve(out.back());
    }
    return out;
}

// Needs at least one module, which phpReadme checks before the call. Besides the snippet it fills
// impls with one implementation name per module, in contract order, for the bindings that follow.
std::string serviceSnippet(const ast::AST& contract, const PhpNames& names, std::vector<std::string>& impls) {
    const ast::Module& module = contract.Modules.front();
    const std::string& iface = names.Module(module).Interface;
    const emitter::ContractIndex index(contract);
    emitter::MemorySink sink;
    std::string uses, methods;
    std::vector<std::string> used;  // the names the uses bind
    // The interface is rendered into memory and its lines are picked apart below, so this depends
    // on the layout emitInterface writes. If that fails or writes nothing, uses and methods stay
    // empty and the class is shown without a body.
    if (emitInterface(index, names, sink, module).ok() && !sink.Files().empty()) {
        std::istringstream lines(sink.Files().front().Content);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("use ", 0) == 0) {
                uses += line + "\n";
                // The bound name follows the last space or backslash, and the length leaves out
                // the closing semicolon. In "use App\Models\User;" the cut is at 14 of 20
                // characters, so 20 - 14 - 2 = 4 gives User; with "as UserModel" at the end, the
                // last space gives UserModel.
                const std::size_t cut = line.find_last_of(" \\");
                used.push_back(line.substr(cut + 1, line.size() - cut - 2));
            }
            // Takes only declarations that sit on one line, indented by four spaces and closed by
            // a semicolon. The prefix is tested first, so back() is never called on an empty line.
            if (line.rfind("    public function ", 0) != 0 || line.back() != ';') continue;
            // Dropping the semicolon turns the interface's declaration into the head of a method
            // with a body.
            line.pop_back();
            methods += line + "\n    {\n        abort(501, 'not implemented');\n    }\n\n";
        }
    }
    // Each method ends with a blank line to part it from the next; after the last one that line is
    // removed, so its brace is followed directly by that of the class.
    if (!methods.empty()) methods.erase(methods.size() - 1);
    // Has to come after the loop, which collects the imported names the first implementation must
    // avoid.
    impls = implNames(contract, names, used);
    const std::string& name = impls.front();
    std::string s = "```php\n<?php\n// app/Services/" + name + ".php\n\ndeclare(strict_types=1);\n\n";
    s += "namespace App\\Services;\n\n" + uses;
    if (!uses.empty()) s += "\n";
    s += "// Your implementation of the service: one method per action.\n";
    s += "final class " + name + " implements " + iface + "\n{\n" + methods + "}\n```\n";
    return s;
}

// middlewareNames lists the middleware the actions name, in order of first use.
std::vector<std::string> middlewareNames(const ast::AST& contract) {
    // A linear search instead of a set keeps the order of first use. That order shows in the
    // README: the first name becomes the sample class, and the alias lines follow the same
    // sequence.
    std::vector<std::string> out;
    for (const auto& m : contract.Modules)
        for (const auto& a : m.Actions)
            for (const auto& name : a.Middleware)
                if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    return out;
}

// Needs at least one name, as the sample class is made from the first; phpReadme leaves the
// section out when there is none.
std::string middlewareSection(const std::vector<std::string>& hooks) {
    std::string b = "## Middleware\n\n";
    b += "The `middleware:` names of an action are Laravel route middleware aliases on its route, run in the "
         "contract's order on exactly the actions that name them, before the action reads its body or query. "
         "A middleware refuses a request by answering itself, with its own status and body. One class per name:\n\n";
    const std::string first = hooks.front();
    // Must follow the same rule as the alias lines below, capitalize plus "Middleware", so that
    // the class shown is the one its alias points to: auth gives AuthMiddleware in both.
    const std::string cls = capitalize(first) + "Middleware";
    b += "```php\n<?php\n// app/Http/Middleware/" + cls + ".php\n\nnamespace App\\Http\\Middleware;\n\n"
         "use Closure;\nuse Illuminate\\Http\\Request;\n\n"
         "final class " + cls + "\n{\n    public function handle(Request $request, Closure $next): mixed\n    {\n"
         "        if ($request->header('X-Key') !== 'expected') {\n"
         "            return response()->json(['error' => 'unauthorized'], 401);\n        }\n"
         "        return $next($request);\n    }\n}\n```\n\n";
    // The alias lines, indented by `pad`.
    auto aliases = [&](const std::string& pad) {
        // The alias goes through phpStr because it is a PHP string and must match the contract's
        // name exactly, while the class is written as a full path so that the lines need no
        // import.
        std::string out;
        for (const auto& h : hooks)
            out += pad + phpStr(h) + " => \\App\\Http\\Middleware\\" + capitalize(h) + "Middleware::class,\n";
        return out;
    };
    b += "Register every alias. Laravel 8 and 9, in `app/Http/Kernel.php` (Laravel 10 calls the property "
         "`$middlewareAliases`):\n\n";
    // The same lines are used for both Laravel layouts and differ only in indentation: four spaces
    // here, in a property, and eight below, inside a nested call.
    b += "```php\nprotected $routeMiddleware = [\n    // ... Laravel's own aliases\n" + aliases("    ") + "];\n```\n\n";
    b += "Laravel 11 and later, in `bootstrap/app.php`:\n\n";
    b += "```php\n->withMiddleware(function (\\Illuminate\\Foundation\\Configuration\\Middleware $middleware) {\n"
         "    $middleware->alias([\n" + aliases("        ") + "    ]);\n})\n```\n\n";
    // The first middleware name is spliced into the quoted log message so that the reader sees a
    // name from their own contract.
    b += "A name the application did not register is never skipped: the route puts "
         "`App\\Http\\Zarn\\UnregisteredMiddleware` in its place, which fails every request of the route "
         "with 500 `{\"error\": \"internal server error\"}` and reports `route middleware [" + first +
         "] is not registered` to Laravel's log; the action does not run. (Left to Laravel, an unknown name would "
         "be taken for a class or a function, and Laravel's helper functions `auth`, `tap`, `with` are such "
         "names.) A name Laravel's own kernel already aliases (`auth`, `throttle`, ...) runs Laravel's "
         "middleware. `php artisan route:cache` rebuilds the routes as Laravel's own, without that stand-in: "
         "cache routes only with every alias registered.\n\n";
    return b;
}

// This text is appended for every contract and knows nothing of the configuration, so it gives the
// default path and the settings that change it, not the path in use.
constexpr std::string_view kDocument =
    "## OpenAPI Document\n\n"
    "The server answers `GET /openapi.json` with the contract's OpenAPI document as `application/json`, byte for "
    "byte what `zarn openapi` exports, unless `zarn.config.json` says otherwise: "
    "`\"openapi\": {\"serve\": \"/docs/openapi.json\"}` moves it to another path, `\"serve\": false` "
    "leaves out its route and its class. `App\\Http\\Zarn\\OpenApiDocument` holds the document, written in "
    "when the tree is generated (regenerate after changing the contract or the `openapi` configuration); its "
    "route, the first in `routes/api.php`, runs none of the contract's middleware.\n\n";

// A fixed text that describes what the generated controllers, routes and Answer class do; nothing
// ties it to them, so a change to their answers has to be made here as well. The sentence about
// "the first four" counts the items of the list above it, so adding or moving an item affects it
// too. Backslashes are doubled for C++ and appear once in the README.
constexpr std::string_view kErrors =
    "## Errors\n\n"
    "Every error answer is JSON with an `error` text, the same on every stack zarn generates:\n\n"
    "- input that does not fit the contract: 400 `{\"error\": \"Validation failed\", \"details\": [...]}`, every "
    "problem of the body and the query in one answer, each `{\"path\": ..., \"message\": ...}`: `path` is the wire "
    "path (`tags[0]`, `labels.a`, `kids[0].s`, a query parameter's name, `\"\"` for the body as a whole), "
    "`message` names the contract's type and never repeats the value sent. `null` is refused for every field, "
    "also an optional or defaulted one (no default is substituted) and inside lists and maps; types are strict "
    "(a JSON object is no list, a JSON array no map); an `int` is a JSON integer within ±(2^53−1); a `date` is "
    "`YYYY-MM-DD` on the calendar, a `datetime` RFC 3339 with `T`, seconds and `Z` or `±hh:mm`; a `uuid` the "
    "8-4-4-4-12 hexadecimal form. A query value that does not read as its type (`n=`, `n=two`, `x=NaN`, `b=1`) "
    "and a key given twice are refused; unknown keys are ignored;\n"
    "- a body not sent as `application/json`: 415 `{\"error\": \"unsupported media type\"}`;\n"
    "- a service error, a Laravel HTTP exception (`abort(404, 'task not found')`): its status and "
    "`{\"error\": \"task not found\"}`;\n"
    "- any other failure of a service: 500 `{\"error\": \"internal server error\"}`, the exception reported to "
    "Laravel's log, never sent;\n"
    "- an unknown path: 404 `{\"error\": \"not found\"}`; a known path with another method: 405 "
    "`{\"error\": \"method not allowed\"}` with `Allow`.\n\n"
    "The controllers answer the first four themselves. Routing's 404 and 405, and a middleware that fails, "
    "reach Laravel's exception handler: let `App\\Http\\Zarn\\Answer` render them (it leaves the failures "
    "of your application's own routes to Laravel). Laravel 8 to 10, in "
    "`app/Exceptions/Handler.php`, in `register()`:\n\n"
    "```php\n$this->renderable(fn (\\Throwable $e, $request) => \\App\\Http\\Zarn\\Answer::render($e, $request));\n```\n\n"
    "Laravel 11 and later, in `bootstrap/app.php`:\n\n"
    "```php\n->withExceptions(function (\\Illuminate\\Foundation\\Configuration\\Exceptions $exceptions) {\n"
    "    $exceptions->render(fn (\\Throwable $e, $request) => \\App\\Http\\Zarn\\Answer::render($e, $request));\n})\n```\n\n"
    "Path parameters are percent-decoded exactly once: the routes (`App\\Http\\Zarn\\ContractRoute`) match the "
    "path as sent, segment by segment, so `a%2Fb` reaches the service as `a/b`. `php artisan route:cache` "
    "rebuilds the routes as Laravel's own, which match the decoded path: then a parameter holding `%2F` "
    "answers 404; everything else stays as described.\n\n";

// ownershipSection says which files are zarn's and where the user's go.
std::string ownershipSection(const ast::AST& contract, const PhpNames& names) {
    // The names of interfaces and controllers come from the plan, so a module whose name had to be
    // numbered is listed under the file it really gets.
    std::string b = "## zarn's Files and Yours\n\n";
    b += "Every file of this folder is zarn's: `zarn generate` rewrites it (each says so in its first lines), and "
         "copying `app/` and `routes/` again after each run replaces the same files in your application: "
         "`app/Models/<Type>.php` for every model and enum, `app/Models/Zarn/`, `app/Http/Zarn/`, ";
    // The text before this ends in a comma and the text after begins with "and", so the block adds
    // its own trailing comma. With no modules the sentence runs straight on to the routes file.
    if (!contract.Modules.empty()) {
        b += emitter::Join(contract.Modules, ", ", [&](const ast::Module& m) {
            return "`app/Services/" + names.Module(m).Interface + ".php`, `app/Http/Controllers/" +
                   names.Module(m).Controller + ".php`";
        });
        b += ", ";
    }
    b += "and `routes/api.php`. Your code lives in your application beside them and no copy touches it: the "
         "service implementations and middleware classes below (any file of `app/Services/` or "
         "`app/Http/Middleware/` that is not one of zarn's), the bindings in your service provider, the route "
         "mounting, the middleware aliases and the exception renderer. `routes/api.php` is zarn's: keep your own "
         "API routes in another routes file. Keep nothing of yours in this folder. A file zarn no longer writes "
         "(a model taken out of the contract) stays in your application until you delete it.\n\n";
    return b;
}

}  // namespace

emitter::ReadmeSection phpReadme(const ast::AST& contract, const emitter::ReadmeContext& context) {
    emitter::ReadmeSection r;
    r.Structure = {
        {"app/Models/", "A class per model, a backed enum per enum"},
        {"app/Models/Zarn/", "The JSON reader the models share, and its error"},
        {"app/Http/Zarn/", "The routes' path matching and the error answers"},
        {"app/Services/", "Service interfaces (one per module)"},
        {"app/Http/Controllers/", "Controllers with validation (one per module)"},
        {"routes/api.php", "Every route, on the contract's full paths"},
        {"composer.json", "The Composer manifest"},
    };
    std::string proven;
    // Builds one phrase out of all releases: the first is introduced by "on" and each further one
    // by "and on". The loop's r is a release and hides the section of the same name.
    for (const auto& r : phpReleases()) {
        proven += proven.empty() ? "on " : " and on ";
        proven += "PHP " + r.Php + " and Laravel " + r.Laravel + " (" + r.Debian + ")";
    }
    // With an empty output folder the copy command would otherwise name /app and /routes at the
    // root of the file system; "." makes them ./app and ./routes.
    const std::string dir = context.OutDir.empty() ? "." : context.OutDir;
    // A reference into the section, so everything appended from here on is already in the result
    // that is returned.
    std::string& b = r.Body;
    b += "## Install\n\n";
    b += "The tree is the `app/` and `routes/` of a Laravel application, which provides the base "
         "`App\\Http\\Controllers\\Controller`. zarn's own tests run the generated code " +
         proven + "; `composer.json` requires those Laravel majors. Copy the tree into your application:\n\n";
    b += "```bash\ncp -R " + dir + "/app " + dir + "/routes your-laravel-app/\n```\n\n";
    // One plan serves the ownership list, the snippet and the bindings, so they agree on every
    // name. It finds modules by address, which is why the same contract object is passed to each
    // of them.
    const PhpNames names(contract);
    b += ownershipSection(contract, names);
    b += "## Wire Up the Server\n\n";
    b += "Implement each service interface. A service fails with an HTTP status through Laravel's HTTP "
         "exceptions: `abort(404, 'not found')` answers 404 with `{\"error\": \"not found\"}`; any other "
         "failure answers 500 (see Errors).\n\n";
    // Without modules there is nothing to implement or bind, and serviceSnippet could not take the
    // first one.
    if (!contract.Modules.empty()) {
        std::vector<std::string> impls;
        b += serviceSnippet(contract, names, impls) + "\n";
        b += "Bind each interface to your implementation in a service provider, in `register()`:\n\n";
        b += "```php\n";
        for (std::size_t i = 0; i < contract.Modules.size(); ++i) {
            // Only the first binding is live code. The others are commented out, because the
            // README shows no class for them and binding one that does not exist yet would fail
            // once it is resolved.
            b += i == 0 ? "" : "// ";
            // impls runs parallel to the contract's modules, so the same index gives the interface
            // and its implementation.
            b += "$this->app->bind(\\App\\Services\\" + names.Module(contract.Modules[i]).Interface +
                 "::class, \\App\\Services\\" + impls[i] + "::class);\n";
        }
        b += "```\n\n";
    }
    // With the default prefix a contract path /tasks would be served at /api/tasks, so both
    // variants below switch it off: the older one by grouping the file without a prefix, the newer
    // one by an empty apiPrefix.
    b += "Mount `routes/api.php` **without** Laravel's default `api` prefix: its paths already are the "
         "contract's full paths. In Laravel 8 to 10, in `RouteServiceProvider::boot()`:\n\n";
    b += "```php\nRoute::middleware('api')->group(base_path('routes/api.php'));\n```\n\n";
    b += "In Laravel 11 and later, in `bootstrap/app.php`:\n\n";
    b += "```php\n->withRouting(api: __DIR__.'/../routes/api.php', apiPrefix: '')\n```\n\n";
    // The section appears only when some action names a middleware, which also meets the need of
    // middlewareSection for a first name.
    if (auto hooks = middlewareNames(contract); !hooks.empty()) b += middlewareSection(hooks);
    b += kDocument;
    b += kErrors;
    b += "## Run\n\n";
    b += "```bash\ncd your-laravel-app && php artisan serve\n```\n";
    return r;
}

}  // namespace zarn::php
