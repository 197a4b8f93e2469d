// zarn: contract-first API code generator.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "support/term.h"

namespace {

constexpr const char* kVersion = "v0.1.7";

const char* kLongHelp =
    "Zarn — contract-first, multi-stack API code generator.\n"
    "\n"
    "Write .zarn contracts once, generate typed frontend SDKs and backend\n"
    "service interfaces for any framework. Zero runtime dependencies.\n"
    "\n"
    "  zarn init                    Scaffold a new project\n"
    "  zarn generate                Generate from zarn.config.json\n"
    "  zarn generate --dry-run      Preview what would be generated\n"
    "  zarn watch                   Auto-regenerate on file changes\n"
    "  zarn validate                Check contracts for errors\n"
    "  zarn clean                   Remove generated output\n"
    "  zarn openapi                 Export OpenAPI 3.0 spec";

int fail(const std::string& message) {
    std::cerr << zarn::term::red("Error: ") << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zarn;
    CLI::App app(kLongHelp, "zarn");
    app.set_version_flag("--version", std::string("zarn version ") + kVersion);
    app.require_subcommand(0, 1);
    app.failure_message(CLI::FailureMessage::simple);

    emitter::Registry registry;
    emitter::RegisterAllEmitters(registry);
    std::vector<cli::Command> commands = {
        cli::addValidate(app), cli::addAst(app),  cli::addGenerate(app, registry), cli::addWatch(app, registry),
        cli::addInit(app),     cli::addClean(app), cli::addOpenAPI(app), cli::addBreaking(app),
    };

    // help [command] and completion <shell>, beside the automatic --help flag.
    auto* help = app.add_subcommand("help", "Help about any command");
    std::vector<std::string> helpArgs;
    help->add_option("command", helpArgs);
    auto* completion = app.add_subcommand("completion", "Generate the autocompletion script for the specified shell");
    std::string shell;
    completion->add_option("shell", shell, "the shell (bash)")->required();

    // "--out=" means an empty value, as "--out ''" does; the parser would
    // otherwise take the next argument as the value.
    std::vector<std::string> args;
    for (int i = argc - 1; i >= 1; --i) {
        std::string a = argv[i];
        if (a.size() > 3 && a.compare(0, 2, "--") == 0 && a.back() == '=' && a.find('=') == a.size() - 1) {
            args.push_back("");
            a.pop_back();
        }
        args.push_back(std::move(a));
    }

    try {
        app.parse(args);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return fail(e.what());
    }

    for (const auto& c : commands) {
        if (!c.app->parsed()) continue;
        if (auto st = c.run(); !st.ok()) return fail(st.error().message());
        return 0;
    }
    if (help->parsed()) {
        CLI::App* target = &app;
        if (!helpArgs.empty()) {
            try {
                target = app.get_subcommand(helpArgs[0]);
            } catch (const CLI::OptionNotFound&) {
                return fail("unknown help topic \"" + helpArgs[0] + "\"");
            }
        }
        std::cout << target->help();
        return 0;
    }
    if (completion->parsed()) {
        if (shell != "bash") return fail("unsupported shell \"" + shell + "\" (supported: bash)");
        std::cout << cli::bashCompletion(app);
        return 0;
    }
    std::cout << app.help();
    return 0;
}
