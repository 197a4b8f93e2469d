// The sub-commands of the zarn executable and the pipeline they share.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "config/cache.h"
#include "config/config.h"
#include "contract/ast.h"
#include "contract/validator.h"
#include "emitter/emitter.h"
#include "support/error.h"

namespace zarn::cli {

// A command's handler; set by the add* functions and run after parsing.
using Handler = std::function<Status()>;

struct Command {
    CLI::App* app;
    Handler run;
};

Command addValidate(CLI::App& root, const emitter::Registry& registry);
Command addAst(CLI::App& root);
Command addGenerate(CLI::App& root, const emitter::Registry& registry);
Command addWatch(CLI::App& root, const emitter::Registry& registry);
Command addInit(CLI::App& root);
Command addClean(CLI::App& root);
Command addOpenAPI(CLI::App& root);
Command addBreaking(CLI::App& root);
Command addImport(CLI::App& root);
Command addFmt(CLI::App& root);
Command addLsp(CLI::App& root, const emitter::Registry& registry);

// Flags shared by generate and watch.
struct TargetFlags {
    config::FlagOverrides values;
    CLI::Option* backend = nullptr;
    CLI::Option* frontend = nullptr;
    CLI::Option* input = nullptr;
    CLI::Option* out = nullptr;

    void attach(CLI::App& cmd, const emitter::Registry& registry);
    config::FlagOverrides given() const;
};

// Positional arguments of a command, collected so that commands without an
// argument check can ignore them.
std::shared_ptr<std::vector<std::string>> addPositionals(CLI::App& cmd);

// How validation errors are printed: text with source excerpts on standard
// error, or one JSON document on standard output for editors and CI.
enum class DiagnosticFormat { Text, Json };
// setDiagnosticFormat is called by the --format flag, before the handler runs.
void setDiagnosticFormat(DiagnosticFormat f);
// JsonDiagnostics tells whether --format json was given.
bool JsonDiagnostics();
// addFormatFlag adds "--format text|json" to a command.
void addFormatFlag(CLI::App& cmd);

// printValidationErrors prints validator errors in the chosen format: as
// text, each with the offending source line of its file (files lists the
// contract files read); as JSON, one array on standard output.
void printValidationErrors(const std::vector<validator::Diagnostic>& errors, const std::vector<std::string>& files);

// diagnosticsJSON renders diagnostics as a JSON array (with a final newline),
// file paths relative to workDir.
std::string diagnosticsJSON(const std::vector<validator::Diagnostic>& diagnostics, const std::string& workDir);

// rejectArguments fails for positional arguments given to a command that
// takes none, rather than running as if they were not there.
Status rejectArguments(const std::vector<std::string>& args, std::string_view command, std::string_view hint = {});

struct GenerateResult {
    std::vector<std::string> modules;  // generated module names, in contract order
    std::vector<std::string> files;    // contract files read, in load order (empty when loading failed)
    std::vector<std::string> entered;  // files the loader opened, also when loading failed
    std::vector<std::string> folders;  // folders whole-folder imports listed, also when loading failed
    // Files an earlier run wrote that this run does not, and removed (a dry
    // run: that the real run would remove), relative to the output folder.
    std::vector<std::string> removed;
    // The files the run wrote (a dry run: would write), relative to the
    // output folder, in the order they were rendered; a file written only
    // when absent counts where it was absent.
    std::vector<std::string> written;
    // Said once before the summary: why an incremental run ran in full.
    std::string note;
    Status error;
};

// runGenerate renders the selected backend and frontend into memory and,
// unless this is a dry run, writes every file once all of them rendered.
// `force` lets the run replace files zarn did not write.
GenerateResult runGenerate(const emitter::Registry& registry, const config::ResolvedConfig& cfg, bool incremental,
                           const emitter::EmitOptions& opts, bool force = false, bool dryRun = false);

// cacheTarget is what a run generates for, as the cache records it; two
// configurations with one target generate the same output.
cache::Target cacheTarget(const config::ResolvedConfig& cfg);

// outputWriteLock is held while a run writes its files and cache, so that
// watch can stop without leaving a half-written tree.
std::mutex& outputWriteLock();

// checkOutputFolder refuses an output folder that is or holds the root, the
// home folder, the configuration or a contract file; `action` names what
// was about to happen ("write into", "remove").
// CheckTargets runs the checks of the named backend and client over a valid
// contract (a name that is empty, "none" or unknown checks nothing).
std::vector<validator::Diagnostic> CheckTargets(const emitter::Registry& registry, const std::string& backend,
                                                const std::string& frontend, const ast::AST& contract);

Status checkOutputFolder(const config::ResolvedConfig& cfg, const std::vector<std::string>& contractFiles,
                         std::string_view action);
// configFiles lists the configuration files that exist for a project.
std::vector<std::string> configFiles(const config::ResolvedConfig& cfg);
// displayPath shows a path relative to the current folder ("./generated").
std::string displayPath(const std::string& path);
// summaryRows groups written paths by folder for the summary: one row per
// folder in order of its first file, the root as "./", names in order.
std::vector<emitter::SummaryLine> summaryRows(const std::vector<std::string>& paths);
void printGenerateSummary(const std::vector<std::string>& written, const config::ResolvedConfig& cfg);

// generatedReadme is the text of README.md in the output folder. `view` is
// the contract whose modules the run emitted (all of them, or only those an
// incremental run regenerated); backend and frontend (either may be null)
// contribute their files, install, wiring and run steps. outDir is the
// output folder, absolute or relative to the current folder.
std::string generatedReadme(const ast::AST& view, const emitter::BackendEmitter* backend,
                            const emitter::FrontendEmitter* frontend, const std::string& outDir,
                            const std::string& openAPIServe = "/openapi.json");
void writeGeneratedReadme(const std::string& outDir, const ast::AST& view, const emitter::BackendEmitter* backend,
                          const emitter::FrontendEmitter* frontend);

// removedLine tells which left-over files a run removed (or, in a dry run,
// would remove), the first few by name; empty when there are none.
std::string removedLine(const std::vector<std::string>& removed, bool dryRun);

// joinNames joins names with ", ".
inline std::string joinNames(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) {
        if (!s.empty()) s += ", ";
        s += n;
    }
    return s;
}

// Shell completion script for the command tree.
std::string bashCompletion(const CLI::App& root);

}  // namespace zarn::cli
