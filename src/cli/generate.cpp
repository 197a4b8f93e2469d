// generate: configuration, loading, validation, emitters, README and cache.
#include <cstdio>
#include <iostream>
#include <unordered_set>

#include "cli/commands.h"
#include "config/cache.h"
#include "contract/loader.h"
#include "contract/validator.h"
#include "support/fsutil.h"
#include "support/term.h"

namespace zarn::cli {

void TargetFlags::attach(CLI::App& cmd) {
    std::string backends = joinNames(emitter::ListBackends());
    std::string frontends = joinNames(emitter::ListFrontends());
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

GenerateResult runGenerate(const config::ResolvedConfig& cfg, bool incremental, const emitter::EmitOptions& opts) {
    GenerateResult r;
    auto loaded = loader::Parse(cfg.Input, &cfg.Aliases);
    if (loaded.error) {
        r.error = loaded.error;
        return r;
    }
    r.files = std::move(loaded.files);
    const ast::AST& contract = loaded.contract;

    auto errors = validator::Validate(contract);
    if (!errors.empty()) {
        printValidationErrors(errors, r.files);
        r.error = Error("contract validation failed");
        return r;
    }

    cache::Cache c;
    bool cacheLoaded = false;
    emitter::ModuleSelection selection = emitter::ModuleSelection::all();
    if (incremental) {
        c = cache::Load(cfg.ConfigDir);
        cacheLoaded = true;
        auto changed = cache::ChangedFiles(c, r.files);
        if (changed.empty()) return r;
        std::unordered_set<std::string> changedSet(changed.begin(), changed.end());
        bool modelChanged = false;
        for (const auto& m : contract.Models) {
            if (changedSet.count(m.SourceFile)) {
                modelChanged = true;
                break;
            }
        }
        if (!modelChanged) {
            std::unordered_set<std::string> names;
            for (const auto& m : contract.Modules)
                if (changedSet.count(m.SourceFile)) names.insert(m.Name);
            if (names.empty()) {
                for (const auto& f : r.files) cache::Update(c, f);
                (void)cache::Save(c, cfg.ConfigDir);
                return r;
            }
            selection = emitter::ModuleSelection::only(std::move(names));
        }
    }

    // The emitted contract: what the README and the summary describe.
    std::vector<const ast::Module*> emitted = selection.selected(contract);

    auto backend = emitter::GetBackend(cfg.Backend);
    if (!backend) {
        r.error = backend.error();
        return r;
    }
    if (auto err = (*backend)->Emit(contract, selection, cfg.Out, opts)) {
        r.error = wrap(*err, "{} emitter", cfg.Backend);
        return r;
    }
    auto frontend = emitter::GetFrontend(cfg.Frontend);
    if (!frontend) {
        r.error = frontend.error();
        return r;
    }
    if (*frontend) {
        if (auto err = (*frontend)->Emit(contract, cfg.Out, opts, cfg.Backend)) {
            r.error = wrap(*err, "{} emitter", cfg.Frontend);
            return r;
        }
    }

    if (!opts.DryRun) {
        ast::AST readmeView;
        readmeView.Modules.reserve(emitted.size());
        for (const auto* m : emitted) {
            ast::Module slim;  // the README reads only names, descriptions and action counts
            slim.Name = m->Name;
            slim.Description = m->Description;
            slim.Actions.resize(m->Actions.size());
            readmeView.Modules.push_back(std::move(slim));
        }
        writeGeneratedReadme(cfg.Out, readmeView);
    }

    if (!cacheLoaded) c = cache::Load(cfg.ConfigDir);
    for (const auto& f : r.files) cache::Update(c, f);
    if (auto err = cache::Save(c, cfg.ConfigDir)) {
        std::cerr << term::yellow("warning: ") << "cache save failed: " << err->message() << "\n";
    }

    r.modules.reserve(emitted.size());
    for (const auto* m : emitted) r.modules.push_back(m->Name);
    return r;
}

void printGenerateSummary(const std::vector<std::string>& modules, const config::ResolvedConfig& cfg) {
    std::string shown = cfg.Out;
    if (auto wd = fs::cwd()) shown = "./" + fs::rel(*wd, cfg.Out);
    std::string out = term::green("✓") + " Generated → " + term::bold(shown) + "\n";
    auto row = [&](const emitter::SummaryLine& l) { out += "  " + term::dim(l.Dir) + "  " + l.Files + "\n"; };
    if (auto b = emitter::GetBackend(cfg.Backend)) {
        for (const auto& l : (*b)->Summary(modules)) row(l);
    }
    if (auto f = emitter::GetFrontend(cfg.Frontend); f && *f) {
        for (const auto& l : (*f)->Summary(modules)) row(l);
    }
    std::fputs(out.c_str(), stdout);
}

Command addGenerate(CLI::App& root) {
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
    };
    auto* st = new State();  // lives as long as the process
    st->flags.attach(*cmd);
    cmd->add_flag("--incremental", st->incremental, "skip unchanged modules (dev only — not for production builds)");
    cmd->add_flag("--dry-run", st->dryRun, "preview what would be generated without writing files");
    addPositionals(*cmd);
    return {cmd, [st]() -> Status {
                auto cfg = config::BuildResolved(st->flags.given());
                if (!cfg) return cfg.error();
                emitter::EmitOptions opts{cfg->BaseUrl, st->dryRun};
                auto r = runGenerate(*cfg, st->incremental, opts);
                if (r.error) return r.error;
                if (st->dryRun) {
                    std::cout << term::green("✓") << " Dry run — no files written\n" << std::flush;
                    printGenerateSummary(r.modules, *cfg);
                } else if (!st->incremental) {
                    printGenerateSummary(r.modules, *cfg);
                } else if (!r.modules.empty()) {
                    std::cout << term::green("✓") << " Regenerated " << joinNames(r.modules) << " → " << cfg->Out
                              << "\n";
                } else {
                    std::cout << term::green("✓") << " Nothing changed\n";
                }
                return ok();
            }};
}

}  // namespace zarn::cli
