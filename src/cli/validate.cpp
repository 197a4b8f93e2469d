// validate and ast: read a contract without generating anything.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>

#include "cli/commands.h"
#include "contract/loader.h"
#include "contract/validator.h"
#include "support/fsutil.h"
#include "support/jsonwriter.h"
#include "support/term.h"

namespace zarn::cli {
namespace {

// Gives the command line its ways of reading a contract and reporting what is wrong with it. Both
// validate and ast get the contract through loadEntry; validate then runs the general checks, and
// only on a contract that passes them the checks of the chosen backend and client. One
// process-wide format setting decides whether diagnostics go to standard output as JSON or to
// standard error as coloured text, so it has to be stored before anything is printed.
// printValidationErrors follows the same setting and adds the source lines to the text form.
Status checkMaxArgs(const std::vector<std::string>& args, std::size_t max) {
    if (args.size() > max) return errorf("accepts at most {} arg(s), received {}", max, args.size());
    return ok();
}

// load resolves the entry file and loads it without the configured aliases.
// With keepSyntax, a file that does not parse is given back as a result
// whose syntax diagnostic is set, for the caller to print.
Result<loader::LoadResult> loadEntry(const std::vector<std::string>& args, bool keepSyntax = false) {
    if (auto err = checkMaxArgs(args, 1); !err.ok()) return err.error();
    auto input = config::ResolveInput(args);
    if (!input.ok()) return input.error();
    auto loaded = loader::Parse(*input, nullptr);
    // With keepSyntax a parse failure passes as a success, so the caller has to test syntax before
    // it uses contract. Any other loading failure is still returned as an error.
    if (!loaded.error.ok() && !(keepSyntax && loaded.syntax)) return loaded.error.error();
    return loaded;
}

// Text holds until setDiagnosticFormat stores something else. Atomic, so a thread other than the
// one that parsed the command line may read it.
std::atomic<DiagnosticFormat> gDiagnosticFormat{DiagnosticFormat::Text};

// printJSON writes the diagnostics as one JSON document on standard output,
// paths relative to the current folder.
void printJSON(const std::vector<validator::Diagnostic>& diagnostics) {
    // Without a current folder the empty string makes diagnosticsJSON leave paths as they are.
    auto wd = fs::cwd();
    std::string out = diagnosticsJSON(diagnostics, wd.ok() ? *wd : "");
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

void setDiagnosticFormat(DiagnosticFormat f) { gDiagnosticFormat.store(f); }

bool JsonDiagnostics() { return gDiagnosticFormat.load() == DiagnosticFormat::Json; }

// The option stores its value during parsing rather than in a handler. The check admits only the
// two names, so whatever is not json in the callback is text.
void addFormatFlag(CLI::App& cmd) {
    cmd.add_option_function<std::string>(
           "--format",
           [](const std::string& v) { setDiagnosticFormat(v == "json" ? DiagnosticFormat::Json : DiagnosticFormat::Text); },
           "how to print contract errors (text, json)")
        ->check(CLI::IsMember({"text", "json"}));
}

// An empty list still gives an array, so the output is a JSON document in either case. Fields with
// nothing to say are left out instead of written empty.
std::string diagnosticsJSON(const std::vector<validator::Diagnostic>& diagnostics, const std::string& workDir) {
    json::Writer w;
    w.beginArray();
    for (const auto& d : diagnostics) {
        w.beginObject();
        if (!d.File.empty()) {
            bool absolute = d.File[0] == '/';
            // Only absolute paths are made relative: with workDir /home/me/api,
            // /home/me/api/zarn/app.zarn becomes zarn/app.zarn.
            w.field("file", absolute && !workDir.empty() ? fs::rel(workDir, d.File) : d.File);
        }
        // Positions count from 1, and 0 means unknown. A column is written only together with its
        // line.
        if (d.Line > 0) {
            w.key("line");
            w.integer(d.Line);
            if (d.Column > 0) {
                w.key("column");
                w.integer(d.Column);
            }
        }
        w.field("message", d.Message);
        if (!d.Suggestion.empty()) w.field("suggestion", d.Suggestion);
        w.endObject();
    }
    w.endArray();
    std::string out = w.take();
    out.push_back('\n');
    return out;
}

// CLI11 keeps a reference to the vector and fills it while parsing, so the handler must hold the
// returned pointer to read the arguments later. The empty group hides the option from the help
// text.
std::shared_ptr<std::vector<std::string>> addPositionals(CLI::App& cmd) {
    auto args = std::make_shared<std::vector<std::string>>();  // shared with the handler
    cmd.add_option("args", *args)->group("");
    return args;
}

// An empty or unknown name adds no diagnostics and raises no error, so a caller that wants a
// misspelt name reported must look it up first, as validate does. Backend diagnostics come before
// those of the client.
std::vector<validator::Diagnostic> CheckTargets(const emitter::Registry& registry, const std::string& backend,
                                                const std::string& frontend, const ast::AST& contract) {
    std::vector<validator::Diagnostic> out;
    if (!backend.empty())
        if (auto b = registry.Backend(backend); b.ok()) out = (*b)->Check(contract);
    // A client lookup can succeed and still give a null pointer, which means there is nothing to
    // check.
    if (!frontend.empty())
        if (auto f = registry.Frontend(frontend); f.ok() && *f != nullptr)
            for (auto& d : (*f)->Check(contract)) out.push_back(std::move(d));
    return out;
}

Command addValidate(CLI::App& root, const emitter::Registry& registry) {
    auto* cmd = root.add_subcommand("validate", "Parse and validate a .zarn contract file");
    cmd->footer("Examples:\n  zarn validate\n  zarn validate zarn/app.zarn\n  zarn validate --backend go");
    addFormatFlag(*cmd);
    auto args = addPositionals(*cmd);
    struct Targets {
        std::string backend, frontend;
    };
    // The options write into these fields after this function has returned, so the handler shares
    // ownership of them. The registry is captured by reference and must outlive the command.
    auto targets = std::make_shared<Targets>();
    cmd->add_option("--backend", targets->backend,
                    "also run the checks of this backend (" + joinNames(registry.Backends()) + ")");
    cmd->add_option("--frontend", targets->frontend,
                    "also run the checks of this client (" + joinNames(registry.Frontends()) + ")");
    return {cmd, [args, targets, &registry]() -> Status {
                // Unknown names are refused before the contract is loaded, because CheckTargets
                // would pass over them silently.
                if (!targets->backend.empty())
                    if (auto b = registry.Backend(targets->backend); !b.ok()) return b.error();
                if (!targets->frontend.empty())
                    if (auto f = registry.Frontend(targets->frontend); !f.ok()) return f.error();
                auto loaded = loadEntry(*args, true);
                if (!loaded.ok()) return loaded.error();
                std::vector<validator::Diagnostic> errors;
                if (loaded->syntax)
                    errors.push_back(*loaded->syntax);
                else
                    errors = validator::Validate(loaded->contract);
                // A syntax error has already filled the list, so a contract that did not parse
                // never reaches the target checks.
                if (errors.empty())
                    errors = CheckTargets(registry, targets->backend, targets->frontend, loaded->contract);
                // A valid contract prints the empty array and no success line, which keeps
                // standard output pure JSON. The exit status tells the two outcomes apart.
                if (gDiagnosticFormat.load() == DiagnosticFormat::Json) {
                    printJSON(errors);
                    if (!errors.empty()) std::exit(1);
                    return ok();
                }
                if (!errors.empty()) {
                    std::string out;
                    for (const auto& e : errors) out += term::red(term::Stream::Err, "error: ") + e.Text() + "\n";
                    std::fputs(out.c_str(), stderr);
                    std::exit(1);
                }
                std::cout << term::green(term::Stream::Out, "✓") << " Contract is valid\n";
                return ok();
            }};
}

Command addAst(CLI::App& root) {
    auto* cmd = root.add_subcommand("ast", "Dump the AST JSON for a .zarn contract file");
    cmd->footer("Examples:\n  zarn ast\n  zarn ast zarn/app.zarn");
    auto args = addPositionals(*cmd);
    return {cmd, [args]() -> Status {
                // Syntax errors are not kept here, so they come back as a plain error. The
                // validator is not run: a contract that parses but breaks its rules is still
                // dumped.
                auto loaded = loadEntry(*args);
                if (!loaded.ok()) return loaded.error();
                std::string out = ast::toJSON(loaded->contract);
                out.push_back('\n');
                std::fwrite(out.data(), 1, out.size(), stdout);
                return ok();
            }};
}

void printValidationErrors(const std::vector<validator::Diagnostic>& errors, const std::vector<std::string>& files) {
    if (gDiagnosticFormat.load() == DiagnosticFormat::Json) {
        printJSON(errors);
        return;
    }
    // Source lines by the file's full path, for the loaded files an error
    // points into: two files may share a base name.
    std::map<std::string, std::vector<std::string>> sources;
    for (const auto& path : files) {
        // A file is read only if a diagnostic names exactly this path, and once even if it is
        // listed twice. One that cannot be read just loses its excerpt.
        bool wanted = std::any_of(errors.begin(), errors.end(), [&](const auto& d) { return d.File == path; });
        if (!wanted || sources.count(path)) continue;
        auto text = fs::readRegularFile(path);
        if (!text.ok()) continue;
        std::vector<std::string> lines;
        std::size_t start = 0;
        // The text after the last newline counts as a line too: "a\nb\n" gives "a", "b" and "", so
        // an error reported at the very end of a file still finds its line.
        for (;;) {
            std::size_t nl = text->find('\n', start);
            if (nl == std::string::npos) {
                lines.push_back(text->substr(start));
                break;
            }
            lines.push_back(text->substr(start, nl - start));
            start = nl + 1;
        }
        sources[path] = std::move(lines);
    }

    constexpr auto kErr = term::Stream::Err;
    std::string out;
    for (const auto& d : errors) {
        out += term::red(kErr, "  error: ") + d.Text() + "\n";
        if (d.File.empty() || d.Line <= 0) continue;
        auto it = sources.find(d.File);
        // The file is read again after loading and may have become shorter; a line past its end
        // prints the message alone.
        if (it == sources.end() || static_cast<std::int64_t>(it->second.size()) < d.Line) continue;
        std::string gutter = term::dim(kErr, fmt::format("{:4d}", d.Line));
        out += "  " + gutter + " │\n";
        out += "  " + gutter + " │ " + it->second[static_cast<std::size_t>(d.Line - 1)] + "\n";
        out += "  " + term::dim(kErr, "    ") + " │\n";
    }
    std::fputs(out.c_str(), stderr);
}

}  // namespace zarn::cli
