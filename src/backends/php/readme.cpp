// The PHP backend's part of the generated README: its files, the PHP and
// Laravel releases the toolchain test runs on, and the service, binding and
// route mounting a Laravel application adds.
#include "backends/php/readme.h"

#include <sstream>

#include "backends/php/names.h"
#include "backends/php/php.h"
#include "emitter/contract_index.h"
#include "emitter/text.h"
#include "emitter/toolchain_versions.h"

namespace zarn::php {
namespace {

// series turns a Debian version into its upstream release line:
// "2:8.2+93" -> "8.2", "8.83.26+dfsg-2" -> "8.83".
std::string series(std::string_view debian) {
    // Drops the epoch first; otherwise the scan below would stop at the colon and return "2" for
    // "2:8.2+93".
    if (auto colon = debian.find(':'); colon != std::string_view::npos) debian.remove_prefix(colon + 1);
    std::string out;
    int dots = 0;
    for (char c : debian) {
        // dots goes up only on a dot, and the second one ends the scan before it is appended,
        // which is how "8.83.26" stops at "8.83". Text that doesn't start with a digit or dot
        // gives an empty string.
        if (c == '.' && ++dots == 2) break;
        if (c != '.' && (c < '0' || c > '9')) break;
        out += c;
    }
    return out;
}

// serviceSnippet implements the first module's interface, each method
// failing with 501. The declarations and uses are the generated interface's
// own, so the types are spelt as it spells them.
// The class is named for the module, Impl added while a name the file uses
// (a model called UsersService, compared as PHP does, ignoring case) or the
// interface has it.
std::string implName(const std::string& module, const std::string& uses, const std::string& iface) {
    std::string name = capitalize(module) + "Service";
    const std::string lowerUses = emitter::AsciiLower(uses);
    auto taken = [&](const std::string& n) {
        const std::string l = emitter::AsciiLower(n);
        // The search covers the names the use lines bind, not those they mention. The leading
        // backslash or " as " and the closing ";\n" pin both ends, so a model MyUsersService
        // doesn't block UsersService, and a class imported under an alias counts by its alias
        // only.
        return l == emitter::AsciiLower(iface) || lowerUses.find("\\" + l + ";\n") != std::string::npos ||
               lowerUses.find(" as " + l + ";\n") != std::string::npos;
    };
    while (taken(name)) name += "Impl";
    return name;
}

// Needs at least one module, because it takes the front one; phpReadme checks that before calling.
// The chosen class name goes back through name, for the binding line that follows the snippet.
std::string serviceSnippet(const ast::AST& contract, std::string& name) {
    const ast::Module& module = contract.Modules.front();
    const std::string iface = phpServiceName(module.Name);
    const emitter::ContractIndex index(contract);
    const PhpNames names(contract);
    emitter::MemorySink sink;
    std::string uses, methods;
    if (emitInterface(index, names, sink, module).ok() && !sink.Files().empty()) {
        // Reads the generated interface back line by line, so it depends on the layout
        // interfaceFile writes: imports at the start of a line, and methods on one line with four
        // spaces of indent and a final semicolon. If that layout changes, these prefixes must
        // follow, or methods drop out of the snippet.
        std::istringstream lines(sink.Files().front().Content);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("use ", 0) == 0) uses += line + "\n";
            if (line.rfind("    public function ", 0) != 0 || line.back() != ';') continue;
            // The semicolon goes so that a method body can follow the declaration.
            line.pop_back();
            methods += line + "\n    {\n        abort(501, 'not implemented');\n    }\n\n";
        }
    }
    // Each method ends with a blank line; taking one newline off the last puts the class's closing
    // brace right below it.
    if (!methods.empty()) methods.erase(methods.size() - 1);
    // Has to wait until the use lines are collected, since the name is checked against them.
    name = implName(module.Name, uses, iface);
    std::string s = "```php\n<?php\n// app/Services/" + name + ".php\n\ndeclare(strict_types=1);\n\n";
    s += "namespace App\\Services;\n\n" + uses;
    if (!uses.empty()) s += "\n";
    s += "// Your implementation of the service: one method per action.\n";
    s += "final class " + name + " implements " + iface + "\n{\n" + methods + "}\n```\n";
    return s;
}

}  // namespace

emitter::ReadmeSection phpReadme(const ast::AST& contract, const emitter::ReadmeContext& context) {
    emitter::ReadmeSection r;
    r.Structure = {
        {"app/Models/", "A class per model, a backed enum per enum"},
        {"app/Models/Zarn/", "The JSON reader the models share, and its error"},
        {"app/Services/", "Service interfaces (one per module)"},
        {"app/Http/Controllers/", "Controllers with validation (one per module)"},
        {"routes/api.php", "Every route, on the contract's full paths"},
        {"composer.json", "The Composer manifest"},
    };
    const auto& pins = emitter::PhpToolchainPackages();
    // The releases in the text come from the pinned packages, so changing a pin changes the README
    // with it.
    const std::string php = series(emitter::PinnedVersion(pins, "php-cli"));
    const std::string laravel = series(emitter::PinnedVersion(pins, "php-laravel-framework"));
    // Without an output directory the copy command reads "cp -R ./app ./routes".
    const std::string dir = context.OutDir.empty() ? "." : context.OutDir;
    std::string& b = r.Body;
    b += "## Install\n\n";
    b += "The tree is the `app/` and `routes/` of a Laravel application, which provides the base "
         "`App\\Http\\Controllers\\Controller`. zarn's own tests run the generated code on PHP " +
         php + " and Laravel " + laravel + ". Copy the tree into your application:\n\n";
    b += "```bash\ncp -R " + dir + "/app " + dir + "/routes your-laravel-app/\n```\n\n";
    b += "## Wire Up the Server\n\n";
    b += "Implement each service interface. A service fails with an HTTP status through Laravel's HTTP "
         "exceptions: `abort(404, 'not found')` answers 404 with `{\"error\": \"not found\"}`; any other "
         "failure answers 500.\n\n";
    // A contract without modules has no interface to implement or bind, so both blocks are left
    // out.
    if (!contract.Modules.empty()) {
        std::string impl;
        // This call fills impl, which the first binding below uses, so it must come before the
        // loop.
        b += serviceSnippet(contract, impl) + "\n";
        b += "Bind each interface to your implementation in a service provider, in `register()`:\n\n";
        b += "```php\n";
        for (std::size_t i = 0; i < contract.Modules.size(); ++i) {
            const std::string& m = contract.Modules[i].Name;
            // Only the first module has a class in the snippet above, so its binding is live and
            // the others are written as PHP comments.
            b += i == 0 ? "" : "// ";
            // The leading backslash makes the class names fully qualified, so the lines work in a
            // provider of any namespace without imports.
            b += "$this->app->bind(\\App\\Services\\" + phpServiceName(m) + "::class, \\App\\Services\\" +
                 (i == 0 ? impl : capitalize(m) + "Service") + "::class);\n";
        }
        b += "```\n\n";
    }
    // With the default prefix, a contract path /users would be served at /api/users. The two
    // snippets below avoid that in different ways: the older one registers the group without a
    // prefix, the newer one sets apiPrefix to an empty string.
    b += "Mount `routes/api.php` **without** Laravel's default `api` prefix: its paths already are the "
         "contract's full paths. In Laravel 8 to 10, in `RouteServiceProvider::boot()`:\n\n";
    b += "```php\nRoute::middleware('api')->group(base_path('routes/api.php'));\n```\n\n";
    b += "In Laravel 11 and later, in `bootstrap/app.php`:\n\n";
    b += "```php\n->withRouting(api: __DIR__.'/../routes/api.php', apiPrefix: '')\n```\n";
    b += "\n## Run\n\n";
    b += "```bash\ncd your-laravel-app && php artisan serve\n```\n";
    return r;
}

}  // namespace zarn::php
