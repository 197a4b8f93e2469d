// zarn: contract-first API code generator.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/emitters.h"
#include "contract/validator.h"
#include "support/term.h"
#include "support/version.h"

namespace {

// Builds the command line, parses it and runs the one command that was chosen. Each add function
// registers a subcommand and returns it with its handler; main parses first and then calls the
// handler whose subcommand was seen, so no handler runs on a usage error. The arguments are
// rewritten and the colour mode is set before parsing, because parse errors are printed in colour
// too. Errors from the parser and from handlers both end in fail, which gives exit code 1;
// unexpected arguments pass through hint first to gain a suggestion.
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
    "  zarn fmt [-w|--check]        Lay out contract files one way\n"
    "  zarn lsp                     Language server for editors\n"
    "  zarn clean                   Remove generated output\n"
    "  zarn openapi                 Export OpenAPI 3.0 spec\n"
    "  zarn import openapi FILE     Create contracts from an OpenAPI document";

int fail(const std::string& message) {
    std::cerr << zarn::term::red(zarn::term::Stream::Err, "Error: ") << message << "\n";
    return 1;
}

// applyColorFlag reads --color before the parser runs, so that even a usage
// error is printed in the chosen style. The parser checks the value itself.
void applyColorFlag(const std::vector<std::string>& argv) {
    for (std::size_t i = 0; i < argv.size(); ++i) {
        std::string value;
        // "--color" as the last argument has no value to read and is left to the parser to reject.
        if (argv[i] == "--color" && i + 1 < argv.size()) {
            value = argv[i + 1];
        } else if (argv[i].rfind("--color=", 0) == 0) {
            // 8 is the length of "--color=", so "--color=never" yields "never".
            value = argv[i].substr(8);
        } else {
            continue;
        }
        // A value that does not parse changes nothing, and of several valid ones the last wins.
        if (zarn::term::ColorMode m; zarn::term::parseColorMode(value, m)) zarn::term::setColorMode(m);
    }
}

// nearest picks the candidate a mistyped word most likely meant: the only
// candidate it is a prefix of ("gen" for generate), else the closest by the
// validator's edit-distance rule.
std::string nearest(const std::string& word, const std::vector<std::string>& candidates) {
    std::string prefixed;
    int prefixes = 0;
    for (const auto& c : candidates) {
        // The word needs two characters and something other than dashes, since "--" alone would be
        // a prefix of each long flag. An exact match does not count as a prefix either.
        if (word.size() >= 2 && c.size() > word.size() && c.compare(0, word.size(), word) == 0 &&
            word.find_first_not_of('-') != std::string::npos) {
            prefixed = c;
            ++prefixes;
        }
    }
    // Two or more matches say nothing about which was meant, so the edit-distance rule decides
    // then.
    if (prefixes == 1) return prefixed;
    return zarn::validator::findSuggestion(word, candidates);
}

// hint adds to the parser's "not expected" message the nearest command or
// flag and where to look for the others.
std::string hint(const CLI::App& app, const CLI::App* sub, const std::string& message) {
    const std::string marker = "not expected: ";
    auto at = message.find(marker);
    // This relies on the wording of CLI11's message; if the marker is not there, the message goes
    // out unchanged.
    if (at == std::string::npos) return message;
    std::vector<std::string> words;
    std::string rest = message.substr(at + marker.size());
    for (std::size_t i = 0; i < rest.size();) {
        std::size_t j = rest.find(' ', i);
        if (j == std::string::npos) j = rest.size();
        // Runs of spaces give empty pieces, which are dropped. "not expected: gen --x" leaves the
        // words "gen" and "--x".
        if (j > i) words.push_back(rest.substr(i, j - i));
        i = j + 1;
    }
    const CLI::App& scope = sub != nullptr ? *sub : app;
    std::string suggestion;
    for (const auto& w : words) {
        // The value is cut off so that only the flag's name is compared: "--forc=1" becomes
        // "--forc". Without "=", find gives npos and the whole word stays.
        std::string word = w.substr(0, w.find('='));
        std::vector<std::string> candidates;
        if (word.rfind("-", 0) == 0) {
            for (const CLI::App* a : {&scope, &app}) {
                for (const CLI::Option* o : a->get_options()) {
                    for (const auto& n : o->get_lnames()) candidates.push_back("--" + n);
                }
                // Without a subcommand, scope is app itself, and a second round would add each
                // flag twice and spoil the single-prefix rule in nearest.
                if (a == &app) break;
            }
        } else if (sub == nullptr) {
            // The empty filter makes CLI11 return all registered subcommands; called without an
            // argument it returns the parsed ones.
            for (const CLI::App* c : app.get_subcommands({})) candidates.push_back(c->get_name());
        }
        suggestion = nearest(word, candidates);
        if (!suggestion.empty()) break;
    }
    std::string out = message;
    if (!suggestion.empty()) out += " (did you mean `" + suggestion + "`?)";
    if (sub != nullptr) {
        out += "; run `zarn " + sub->get_name() + " --help` to see its flags";
    } else {
        out += "; run `zarn --help` to see the commands";
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zarn;
    CLI::App app(kLongHelp, "zarn");
    app.set_version_flag("--version", std::string("zarn version ") + kVersion);
    // Zero is allowed so that a bare "zarn" reaches the help text at the end of main; the limit of
    // one means at most one handler runs.
    app.require_subcommand(0, 1);
    app.failure_message(CLI::FailureMessage::simple);
    // No variable is bound: the parser only checks the value here, and applyColorFlag applies it.
    app.add_option("--color", "when to colour the output (auto, always, never)")
        ->check(CLI::IsMember({"auto", "always", "never"}));
    // Subcommands copy this setting from their parent when they are created, so it has to come
    // before the add calls.
    app.fallthrough();  // --color may follow the command too

    // Declared before commands because the lsp handler keeps a reference to it.
    emitter::Registry registry;
    cli::RegisterAllEmitters(registry);
    std::vector<cli::Command> commands = {
        cli::addValidate(app, registry), cli::addAst(app),  cli::addGenerate(app, registry), cli::addWatch(app, registry),
        cli::addInit(app),     cli::addClean(app), cli::addOpenAPI(app), cli::addBreaking(app),
        cli::addImport(app),   cli::addFmt(app), cli::addLsp(app, registry),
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
    // CLI11 takes a vector of arguments in reverse order and consumes it from the back. "--out= x"
    // is therefore stored as "x", "", "--out", and the parser reads --out, the empty value, then
    // x.
    for (int i = argc - 1; i >= 1; --i) {
        std::string a = argv[i];
        if (a.size() > 3 && a.compare(0, 2, "--") == 0 && a.back() == '=' && a.find('=') == a.size() - 1) {
            args.push_back("");
            a.pop_back();
        }
        args.push_back(std::move(a));
    }

    // Turned back to command-line order, since applyColorFlag looks for the value after the flag.
    applyColorFlag(std::vector<std::string>(args.rbegin(), args.rend()));

    try {
        // The handlers below go from specific to general: the help, version and extras exceptions
        // all derive from ParseError, which would swallow them if it were caught first.
        app.parse(args);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ExtrasError& e) {
        const CLI::App* sub = nullptr;
        // The subcommand is marked as parsed even though parsing failed later, which tells hint
        // whose flags to search. It stays null when the command itself was not recognised.
        for (const auto& c : commands)
            if (c.app->parsed()) sub = c.app;
        return fail(hint(app, sub, e.what()));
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
                // get_subcommand throws OptionNotFound for an unknown name, which is how a
                // mistyped topic gets its suggestion.
                target = app.get_subcommand(helpArgs[0]);
            } catch (const CLI::OptionNotFound&) {
                std::vector<std::string> names;
                for (const CLI::App* c : app.get_subcommands({})) names.push_back(c->get_name());
                std::string near = nearest(helpArgs[0], names);
                return fail("unknown help topic \"" + helpArgs[0] + "\"" +
                            (near.empty() ? "" : " (did you mean `" + near + "`?)"));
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
