// generate: configuration, loading, validation, emitters, README and cache.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fmt/ranges.h>

#include <algorithm>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "cli/commands.h"
#include "cli/output_lock.h"
#include "config/cache.h"
#include "contract/loader.h"
#include "contract/validator.h"
#include "emitter/output.h"
#include "emitter/text.h"
#include "openapi/openapi.h"
#include "support/fsutil.h"
#include "support/goquote.h"
#include "support/namehash.h"
#include "support/term.h"
#include "support/version.h"

namespace zarn::cli {

void TargetFlags::attach(CLI::App& cmd, const emitter::Registry& registry) {
    std::string backends = joinNames(registry.Backends());
    std::string frontends = joinNames(registry.Frontends());
    backend = cmd.add_option("--backend", values.Backend, "backend target (" + backends + ")");
    frontend = cmd.add_option("--frontend", values.Frontend,
                              "frontend SDK (" + frontends + (frontends.empty() ? "" : ", ") + "none)");
    input = cmd.add_option("--input", values.Input, "input .zarn file");
    out = cmd.add_option("--out", values.Out, "output directory");
}

config::FlagOverrides TargetFlags::given() const {
    config::FlagOverrides f = values;
    f.BackendSet = backend->count() > 0;
    f.FrontendSet = frontend->count() > 0;
    f.InputSet = input->count() > 0;
    f.OutSet = out->count() > 0;
    return f;
}

namespace {

// recordRun makes the cache that describes a successful run: the files it
// loaded with the times seen before or right after loading, the folders it
// listed, and the output it leaves (`output` describes files written
// earlier that the run kept).
cache::Cache recordRun(const cache::Target& target, const loader::LoadResult& loaded,
                       const std::vector<std::string>& files, const cache::Times& seen, const cache::Cache* output) {
    cache::Cache next;
    next.GeneratedFor = target;
    next.LoadOrder = files;
    next.Modules.reserve(loaded.contract.Modules.size());
    for (const auto& m : loaded.contract.Modules) next.Modules.push_back(m.Name);
    for (const auto& f : files) {
        if (auto t = seen.find(f); t != seen.end()) next.FileMTimes.emplace(f, t->second);
    }
    for (const auto& d : loaded.listedDirs) next.FolderMTimes.emplace(d.path, d.mtimeNanos);
    if (output != nullptr) {
        next.OutputFiles = output->OutputFiles;
        next.OutputMTimes = output->OutputMTimes;
    }
    return next;
}

// keptInOrder tells whether every name of `before` is among `now`, in the
// same order (names `now` adds may come anywhere).
template <typename A, typename B>
bool keptInOrder(const std::vector<A>& before, const std::vector<B>& now) {
    NameMap<std::size_t> at;
    at.reserve(now.size());
    for (std::size_t i = 0; i < now.size(); ++i) at.emplace(now[i], i);
    std::size_t last = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        auto it = at.find(std::string_view(before[i]));
        if (it == at.end() || (i > 0 && it->second <= last)) return false;
        last = it->second;
    }
    return true;
}

// writtenPaths lists the rendered files a run writes: all of them but a file
// written only when absent that is there already.
std::vector<std::string> writtenPaths(const std::vector<emitter::OutputFile>& files, const std::string& outDir) {
    std::vector<std::string> out;
    out.reserve(files.size());
    for (const auto& f : files)
        if (struct stat st {}; f.Mode != emitter::WriteMode::IfAbsent ||
                               ::lstat(fs::join(outDir, f.Path).c_str(), &st) != 0)
            out.push_back(f.Path);
    return out;
}

}  // namespace

// cacheTarget is what this run generates for, as the cache records it: the
// emitters and output folder, and a fingerprint of everything else the
// output or the checks before it depend on. The README shows the output
// folder from the current one, and the output-folder check reads HOME.
cache::Target cacheTarget(const config::ResolvedConfig& cfg) {
    auto wd = fs::cwd();
    const char* home = std::getenv("HOME");
    std::vector<std::string_view> parts{cfg.Input, cfg.ConfigDir, cfg.BaseUrl, wd.ok() ? std::string_view(*wd) : "",
                                        home != nullptr ? home : ""};
    for (const auto& [name, dir] : cfg.Aliases) {
        parts.push_back(name);
        parts.push_back(dir);
    }
    // The servers embed the OpenAPI document, which the configuration adds to.
    const auto& oa = cfg.OpenAPI;
    for (std::string_view part : {std::string_view(oa.Title), std::string_view(oa.Version),
                                  std::string_view(oa.Description), std::string_view(oa.Serve)})
        parts.push_back(part);
    for (const auto& server : oa.Servers) {
        parts.push_back(server.Url);
        parts.push_back(server.Description);
    }
    for (const auto& [name, scheme] : oa.Security) {
        parts.push_back(name);
        parts.push_back(scheme);
    }
    return {cfg.Backend, cfg.Frontend, cfg.Out, kVersion, cache::Fingerprint(parts)};
}

std::mutex& outputWriteLock() {
    static std::mutex mu;
    return mu;
}

Status rejectArguments(const std::vector<std::string>& args, std::string_view command, std::string_view hint) {
    if (args.empty()) return ok();
    std::string msg = fmt::format("{} takes no arguments, got {}", command, quote(args[0]));
    if (args.size() > 1) msg += fmt::format(" and {} more", args.size() - 1);
    if (!hint.empty()) msg += fmt::format(" ({})", hint);
    return Error(std::move(msg));
}

namespace {

// A run has three stages. PlanRun reads the cache, loads and checks the
// contract and decides what to regenerate; RenderRun renders the backend,
// the client and the README into one sink, touching no file; CommitRun
// writes that sink under the output folder and records the run, or
// PreviewRun tells what the write would meet without writing.

struct RunPlan {
    // An output folder zarn already writes into is locked for the whole
    // run, so the cache and the record this run reads are the ones it
    // replaces. A new folder is locked when it is created, just before the
    // first write.
    OutputLock locked;
    cache::Target target;
    cache::Cache previous;  // the last run's cache, when incremental
    cache::Times seen;      // contract files' times, each taken before the file was read
    loader::LoadResult loaded;
    emitter::ModuleSelection selection = emitter::ModuleSelection::all();
    const emitter::BackendEmitter* backend = nullptr;
    const emitter::FrontendEmitter* frontend = nullptr;  // null for none
};

// What an incremental run regenerates, from what changed since the run the
// cache describes: nothing, only the record (the contract's files changed
// but no module's), some modules, or everything.
enum class Reach { Nothing, RecordOnly, Some, All };
struct Changes {
    Reach reach;
    std::unordered_set<std::string> modules;  // for Some
};

Changes whatChanged(const cache::Cache& c, const std::vector<std::string>& files, cache::Times& seen,
                    const ast::AST& contract) {
    auto changed = cache::ChangedFiles(c, files, seen);
    // A file the last run loaded and this one did not (deleted, or no
    // longer imported), or a module the last run generated and the
    // contract no longer declares: the files that cover the whole
    // contract are out of date, so everything is regenerated, as for a
    // changed model. So is everything when the files or the modules the
    // last run knew come in another order (imports reordered, a module
    // moved to another file): the order of the modules and of the
    // declarations shows in every file, and decides which module's
    // types file declares a type. And so it is for a module the last run
    // did not generate: only a run over every module finds out whether
    // its files would take the names of another module's.
    std::vector<std::string_view> modulesNow;
    modulesNow.reserve(contract.Modules.size());
    for (const auto& m : contract.Modules) modulesNow.push_back(m.Name);
    bool reshaped = !keptInOrder(c.LoadOrder, files);
    if (!reshaped && !changed.empty())
        reshaped = modulesNow.size() != c.Modules.size() || !keptInOrder(c.Modules, modulesNow);
    if (changed.empty() && !reshaped) return {Reach::Nothing, {}};
    std::unordered_set<std::string> changedSet(changed.begin(), changed.end());
    // A changed model or enum reaches the files shared by every module
    // (types, schemas, the client), so everything is regenerated.
    bool modelChanged = reshaped;
    for (const auto& m : contract.Models) {
        if (changedSet.count(m.SourceFile)) {
            modelChanged = true;
            break;
        }
    }
    for (const auto& e : contract.Enums) {
        if (modelChanged) break;
        if (changedSet.count(e.SourceFile)) modelChanged = true;
    }
    if (!modelChanged) {
        std::unordered_set<std::string> names;
        for (const auto& m : contract.Modules)
            if (changedSet.count(m.SourceFile)) names.insert(m.Name);
        if (names.empty()) return {Reach::RecordOnly, {}};
        return {Reach::Some, std::move(names)};
    }
    return {Reach::All, {}};
}

// contractErrors is what stops a run before rendering: the validator's
// findings, an action where the servers serve the document, and then what
// the backend or the client cannot express.
std::vector<validator::Diagnostic> contractErrors(const emitter::Registry& registry, const config::ResolvedConfig& cfg,
                                                  const ast::AST& contract) {
    auto errors = validator::Validate(contract);
    // Each server answers GET at the document's path itself.
    if (const std::string& serve = cfg.OpenAPI.Serve; !serve.empty()) {
        for (const auto& mod : contract.Modules)
            for (const auto& a : mod.Actions)
                if (a.Method == "GET" && mod.Prefix + a.Path == serve)
                    errors.push_back({mod.SourceFile, a.Line,
                                      fmt::format("module {}, action {}: GET {} is where the servers serve the "
                                                  "OpenAPI document; move the action or set \"openapi\": "
                                                  "{{\"serve\": ...}} in zarn.config.json",
                                                  quote(mod.Name), quote(a.Name), serve),
                                      ""});
    }
    if (errors.empty()) errors = CheckTargets(registry, cfg.Backend, cfg.Frontend, contract);
    return errors;
}

// PlanRun gives the plan of a run, or none when the run ends here: nothing
// changed, or an error (r tells which).
std::optional<RunPlan> PlanRun(const emitter::Registry& registry, const config::ResolvedConfig& cfg,
                               bool incremental, bool dryRun, emitter::EmitOptions& opts, GenerateResult& r) {
    RunPlan plan;
    if (!dryRun && fs::stat(fs::join(cfg.Out, emitter::kManifestName)).exists) {
        auto early = lockOutput(cfg.Out, false);
        if (early.ok()) {
            plan.locked = std::move(early).value();
        } else if (fs::stat(cfg.Out).exists) {
            r.error = early.error();
            return std::nullopt;
        }
        // Otherwise a clean removed the folder while this run waited: it is
        // a new folder now, locked when created.
    }
    plan.target = cacheTarget(cfg);
    cache::Cache& c = plan.previous;
    cache::Times& seen = plan.seen;
    bool trusted = false;  // the cache describes this target's output, which is intact
    if (incremental) {
        c = cache::Load(cfg.ConfigDir);
        if (!c.Unread.empty()) r.note = fmt::format("the cache was not used ({}); generating everything", c.Unread);
        if (c.GeneratedFor == plan.target && c.HasRunRecord()) {
            cache::Observe(seen, c.LoadOrder);
            trusted = cache::OutputIntact(c, cfg.Out);
            // Nothing the last run read has changed, so loading would read
            // the same contract: nothing to do.
            if (trusted && cache::SourcesUnchanged(c, seen)) {
                r.files = std::move(c.LoadOrder);
                r.entered = r.files;
                for (const auto& [dir, mtime] : c.FolderMTimes) r.folders.push_back(dir);
                return std::nullopt;
            }
        }
    }

    plan.loaded = loader::Parse(cfg.Input, &cfg.Aliases);
    loader::LoadResult& loaded = plan.loaded;
    r.entered = loaded.files;
    for (const auto& d : loaded.listedDirs) r.folders.push_back(d.path);
    if (!loaded.error.ok()) {
        // As JSON, a file that does not parse is one more located error.
        if (loaded.syntax && JsonDiagnostics()) {
            printValidationErrors({*loaded.syntax}, loaded.files);
            r.error = Error("contract validation failed");
            return std::nullopt;
        }
        r.error = loaded.error;
        return std::nullopt;
    }
    r.files = loaded.files;
    // Right after loading, for the files the cache could not tell about.
    cache::Observe(seen, r.files);
    const ast::AST& contract = loaded.contract;

    if (auto errors = contractErrors(registry, cfg, contract); !errors.empty()) {
        printValidationErrors(errors, r.files);
        r.error = Error("contract validation failed");
        return std::nullopt;
    }
    if (auto st = checkOutputFolder(cfg, r.files, "write into"); !st.ok()) {
        r.error = st;
        return std::nullopt;
    }
    // The servers serve the document `zarn openapi` writes, descriptions as
    // written.
    if (!opts.OpenAPI.Serve.empty() && opts.OpenAPIDocument.empty())
        opts.OpenAPIDocument = openapi::BuildOpenAPISpec(contract, opts.OpenAPI);
    // Descriptions land in comments of every target, where a control
    // character or a line separator would be written raw.
    emitter::MakeDescriptionsCommentSafe(loaded.contract);

    if (trusted) {
        auto what = whatChanged(c, r.files, seen, contract);
        if (what.reach == Reach::Nothing) return std::nullopt;
        if (what.reach == Reach::RecordOnly) {
            // The output stays as it is, so its record does too.
            (void)cache::Save(recordRun(plan.target, loaded, r.files, seen, &c), cfg.ConfigDir).ok();
            return std::nullopt;
        }
        if (what.reach == Reach::Some) plan.selection = emitter::ModuleSelection::only(std::move(what.modules));
    }

    auto backend = registry.Backend(cfg.Backend);
    if (!backend.ok()) {
        r.error = backend.error();
        return std::nullopt;
    }
    auto frontend = registry.Frontend(cfg.Frontend);
    if (!frontend.ok()) {
        r.error = frontend.error();
        return std::nullopt;
    }
    plan.backend = *backend;
    plan.frontend = *frontend;
    return plan;
}

// RenderRun renders every file of the run into one sink, the README last,
// before any is written, so a failing emitter leaves the output folder as
// it was.
Result<emitter::MemorySink> RenderRun(const config::ResolvedConfig& cfg, const RunPlan& plan,
                                      const emitter::EmitOptions& opts) {
    const ast::AST& contract = plan.loaded.contract;
    const auto* backend = plan.backend;
    const auto* frontend = plan.frontend;
    emitter::MemorySink sink;
    // The client renders on a second thread while the backend renders here:
    // emitters only read the contract, and each writes its own sink. Its
    // files join the run's sink afterwards, in the order of a serial run.
    emitter::MemorySink frontendSink;
    auto renderFrontend = [&] { return frontend->Emit(contract, frontendSink, opts, backend); };
    std::future<Status> frontendDone;
    if (frontend != nullptr) {
        try {
            frontendDone = std::async(std::launch::async, renderFrontend);
        } catch (const std::system_error&) {
            // No second thread to be had: the client renders after the backend.
        }
    }
    sink.Step("the " + cfg.Backend + " backend");
    Status backendStatus = backend->Emit(contract, plan.selection, sink, opts);
    Status frontendStatus = frontendDone.valid() ? frontendDone.get()
                            : frontend != nullptr ? renderFrontend()
                                                  : ok();
    if (!backendStatus.ok()) return wrap(backendStatus.error(), "{} emitter", cfg.Backend);
    if (frontend != nullptr) {
        if (!frontendStatus.ok()) return wrap(frontendStatus.error(), "{} emitter", cfg.Frontend);
        sink.Step("the " + cfg.Frontend + " client");
        for (auto& f : frontendSink.Files()) {
            Status st = f.Mode == emitter::WriteMode::IfAbsent ? sink.WriteIfAbsent(f.Path, std::move(f.Content))
                                                               : sink.Write(f.Path, std::move(f.Content));
            if (!st.ok()) return wrap(st.error(), "{} emitter", cfg.Frontend);
        }
    }
    // The README lists every module of the contract, also when only some
    // were regenerated. The output folder's README is the pipeline's, as it
    // always replaced whatever an emitter wrote under that name.
    std::string readme = generatedReadme(contract, backend, frontend, cfg.Out, cfg.OpenAPI.Serve);
    sink.Step("the README");
    for (auto& f : sink.Files()) {
        if (f.Path == "README.md") {
            f.Content = std::move(readme);
            return sink;
        }
    }
    if (auto st = sink.Write("README.md", std::move(readme)); !st.ok()) return wrap(st.error(), "README");
    return sink;
}

// CommitRun writes the rendered files under the output folder, removes what
// the last run wrote and this one does not, and records the run.
Status CommitRun(const config::ResolvedConfig& cfg, RunPlan& plan, const emitter::MemorySink& sink, bool force,
                 GenerateResult& r) {
    r.written = writtenPaths(sink.Files(), cfg.Out);
    std::lock_guard writing(outputWriteLock());
    // From reading the record of zarn's files to saving the cache, no
    // other run may change the output folder.
    if (!plan.locked.Held()) {
        auto late = lockOutput(cfg.Out, true);
        if (!late.ok()) return late.error();
        plan.locked = std::move(late).value();
    }
    const auto coverage = plan.selection.isAll() ? emitter::Coverage::Whole : emitter::Coverage::Part;
    auto wrote = emitter::WriteOwned(sink.Files(), cfg.Out, force, coverage);
    if (!wrote.ok()) return wrote.error();
    r.removed = std::move(wrote->Removed);
    // The cache describes output that exists, so it is saved only here.
    // A run of some modules keeps the files of the others.
    cache::Cache next =
        recordRun(plan.target, plan.loaded, r.files, plan.seen, plan.selection.isAll() ? nullptr : &plan.previous);
    std::vector<std::string_view> written;
    written.reserve(sink.Files().size() + 1);
    for (const auto& f : sink.Files())
        if (f.Mode != emitter::WriteMode::IfAbsent) written.push_back(f.Path);
    written.push_back(emitter::kManifestName);
    cache::AddOutputs(next, written);
    // The manifest decides what a later run may replace, so an edit to
    // it is a change too.
    if (auto st = fs::stat(fs::join(cfg.Out, emitter::kManifestName)); st.exists)
        next.OutputMTimes[emitter::kManifestName] = st.mtimeNanos;
    if (auto st = cache::Save(next, cfg.ConfigDir); !st.ok())
        std::cerr << term::yellow("warning: ") << "cache save failed: " << st.error().message() << "\n";
    return ok();
}

// PreviewRun tells the truth about what the real run would refuse, and what
// it would remove, writing nothing.
Status PreviewRun(const config::ResolvedConfig& cfg, const RunPlan& plan, const emitter::MemorySink& sink,
                  bool force, GenerateResult& r) {
    const auto coverage = plan.selection.isAll() ? emitter::Coverage::Whole : emitter::Coverage::Part;
    auto found = emitter::CheckOwnership(sink.Files(), cfg.Out, coverage);
    if (!found.ok()) return found.error();
    const auto& foreign = found->Foreign;
    if (!force && !foreign.empty()) {
        std::vector<std::string> shown(foreign.begin(), foreign.begin() + std::min<std::size_t>(5, foreign.size()));
        return errorf("a real run would refuse to replace {} file(s) zarn did not write in {}: {}{}", foreign.size(),
                      cfg.Out, fmt::join(shown, ", "),
                      foreign.size() > shown.size() ? fmt::format(" and {} more", foreign.size() - shown.size())
                                                    : std::string());
    }
    r.removed = std::move(found->Leftovers);
    r.written = writtenPaths(sink.Files(), cfg.Out);
    return ok();
}

}  // namespace

GenerateResult runGenerate(const emitter::Registry& registry, const config::ResolvedConfig& cfg, bool incremental,
                           const emitter::EmitOptions& given, bool force, bool dryRun) {
    emitter::EmitOptions opts = given;
    GenerateResult r;
    auto plan = PlanRun(registry, cfg, incremental, dryRun, opts, r);
    if (!plan) return r;
    auto sink = RenderRun(cfg, *plan, opts);
    if (!sink.ok()) {
        r.error = sink.error();
        return r;
    }
    r.error = dryRun ? PreviewRun(cfg, *plan, *sink, force, r) : CommitRun(cfg, *plan, *sink, force, r);
    if (!r.error.ok()) return r;
    for (const auto* m : plan->selection.selected(plan->loaded.contract)) r.modules.push_back(m->Name);
    return r;
}

std::string removedLine(const std::vector<std::string>& removed, bool dryRun) {
    if (removed.empty()) return "";
    constexpr std::size_t kShown = 5;
    std::vector<std::string> shown(removed.begin(), removed.begin() + std::min(kShown, removed.size()));
    std::string names = joinNames(shown);
    if (removed.size() > kShown) names += fmt::format(" and {} more", removed.size() - kShown);
    return fmt::format("{} {} {} no longer generated: {}\n", dryRun ? "Would remove" : "Removed", removed.size(),
                       removed.size() == 1 ? "file" : "files", names);
}

std::vector<emitter::SummaryLine> summaryRows(const std::vector<std::string>& paths) {
    std::vector<emitter::SummaryLine> rows;
    std::unordered_map<std::string, std::size_t> row;  // folder -> its row
    for (const auto& p : paths) {
        const auto slash = p.rfind('/');
        std::string dir = slash == std::string::npos ? "./" : p.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
        auto [at, added] = row.try_emplace(dir, rows.size());
        if (added) rows.push_back({std::move(dir), std::move(name)});
        else rows[at->second].Files += ", " + name;
    }
    return rows;
}

void printGenerateSummary(const std::vector<std::string>& written, const config::ResolvedConfig& cfg) {
    std::string shown = cfg.Out;
    if (auto wd = fs::cwd(); wd.ok()) shown = "./" + fs::rel(*wd, cfg.Out);
    std::string out = term::green("✓") + " Generated → " + term::bold(shown) + "\n";
    for (const auto& l : summaryRows(written)) out += "  " + term::dim(l.Dir) + "  " + l.Files + "\n";
    std::fputs(out.c_str(), stdout);
}

Command addGenerate(CLI::App& root, const emitter::Registry& registry) {
    auto* cmd = root.add_subcommand("generate", "Generate code from a .zarn contract");
    cmd->footer(
        "Generates typed backend interfaces and a frontend SDK from your .zarn contract.\n\n"
        "Every file is (re)generated by default — deterministic and safe for CI/CD.\n"
        "Pass --incremental to skip modules whose source files have not changed\n"
        "(intended for local development, not production pipelines).\n\n"
        "Examples:\n  zarn generate\n  zarn generate --backend=node --frontend=typescript\n  zarn generate --dry-run");
    struct State {
        TargetFlags flags;
        bool incremental = false;
        bool dryRun = false;
        bool force = false;
    };
    auto st = std::make_shared<State>();  // shared with the handler
    st->flags.attach(*cmd, registry);
    cmd->add_flag("--incremental", st->incremental, "skip unchanged modules (dev only — not for production builds)");
    cmd->add_flag("--dry-run", st->dryRun, "preview what would be generated without writing files");
    cmd->add_flag("--force", st->force, "replace files in the output folder that zarn did not write");
    addFormatFlag(*cmd);
    auto args = addPositionals(*cmd);
    return {cmd, [st, args, &registry]() -> Status {
                if (auto err = rejectArguments(*args, "generate", "name the contract with --input"); !err.ok())
                    return err;
                auto cfg = config::BuildResolved(st->flags.given());
                if (!cfg.ok()) return cfg.error();
                emitter::EmitOptions opts{cfg->BaseUrl, cfg->OpenAPI};
                auto r = runGenerate(registry, *cfg, st->incremental, opts, st->force, st->dryRun);
                if (!r.note.empty()) std::cerr << "note: " << r.note << "\n" << std::flush;
                if (!r.error.ok()) return r.error;
                if (st->dryRun) {
                    std::cout << term::green("✓") << " Dry run — no files written\n" << std::flush;
                    printGenerateSummary(r.written, *cfg);
                } else if (!st->incremental) {
                    printGenerateSummary(r.written, *cfg);
                } else if (!r.modules.empty()) {
                    std::cout << term::green("✓") << " Regenerated " << joinNames(r.modules) << " → " << cfg->Out
                              << "\n";
                } else {
                    std::cout << term::green("✓") << " Nothing changed\n";
                }
                std::cout << removedLine(r.removed, st->dryRun) << std::flush;
                return ok();
            }};
}

}  // namespace zarn::cli
