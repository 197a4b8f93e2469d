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

GenerateResult runGenerate(const emitter::Registry& registry, const config::ResolvedConfig& cfg, bool incremental,
                           const emitter::EmitOptions& opts) {
    GenerateResult r;
    auto loaded = loader::Parse(cfg.Input, &cfg.Aliases);
    if (!loaded.error.ok()) {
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
                (void)cache::Save(c, cfg.ConfigDir).ok();
                return r;
            }
            selection = emitter::ModuleSelection::only(std::move(names));
        }
    }

    // The emitted contract: what the README and the summary describe.
    std::vector<const ast::Module*> emitted = selection.selected(contract);

    auto backend = registry.Backend(cfg.Backend);
    if (!backend.ok()) {
        r.error = backend.error();
        return r;
    }
    auto frontend = registry.Frontend(cfg.Frontend);
    if (!frontend.ok()) {
        r.error = frontend.error();
        return r;
    }
    // Every file of the run is rendered before any is written, so a failing
    // emitter leaves the output folder as it was.
    emitter::MemorySink sink;
    if (auto st = (*backend)->Emit(contract, selection, sink, opts); !st.ok()) {
        r.error = wrap(st.error(), "{} emitter", cfg.Backend);
        return r;
    }
    if (*frontend != nullptr) {
        if (auto st = (*frontend)->Emit(contract, sink, opts, *backend); !st.ok()) {
            r.error = wrap(st.error(), "{} emitter", cfg.Frontend);
            return r;
        }
    }
    if (!opts.DryRun) {
        if (auto st = emitter::WriteFiles(sink.Files(), cfg.Out); !st.ok()) {
            r.error = st;
            return r;
        }
    }

    if (!opts.DryRun) {
        ast::AST readmeView;  // the emitted modules, with the types they use
        readmeView.Models = contract.Models;
        readmeView.Enums = contract.Enums;
        for (const auto* m : emitted) readmeView.Modules.push_back(*m);
        writeGeneratedReadme(cfg.Out, readmeView, *backend, *frontend);
    }

    if (!cacheLoaded) c = cache::Load(cfg.ConfigDir);
    for (const auto& f : r.files) cache::Update(c, f);
    if (auto st = cache::Save(c, cfg.ConfigDir); !st.ok()) {
        std::cerr << term::yellow("warning: ") << "cache save failed: " << st.error().message() << "\n";
    }

    r.modules.reserve(emitted.size());
    for (const auto* m : emitted) r.modules.push_back(m->Name);
    return r;
}

void printGenerateSummary(const emitter::Registry& registry, const std::vector<std::string>& modules,
                          const config::ResolvedConfig& cfg) {
    std::string shown = cfg.Out;
    if (auto wd = fs::cwd(); wd.ok()) shown = "./" + fs::rel(*wd, cfg.Out);
    std::string out = term::green("✓") + " Generated → " + term::bold(shown) + "\n";
    auto row = [&](const emitter::SummaryLine& l) { out += "  " + term::dim(l.Dir) + "  " + l.Files + "\n"; };
    if (auto b = registry.Backend(cfg.Backend); b.ok()) {
        for (const auto& l : (*b)->Summary(modules)) row(l);
    }
    if (auto f = registry.Frontend(cfg.Frontend); f.ok() && *f != nullptr) {
        for (const auto& l : (*f)->Summary(modules)) row(l);
    }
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
    };
    auto st = std::make_shared<State>();  // shared with the handler
    st->flags.attach(*cmd, registry);
    cmd->add_flag("--incremental", st->incremental, "skip unchanged modules (dev only — not for production builds)");
    cmd->add_flag("--dry-run", st->dryRun, "preview what would be generated without writing files");
    addFormatFlag(*cmd);
    auto args = addPositionals(*cmd);
    return {cmd, [st, args, &registry]() -> Status {
                auto cfg = config::BuildResolved(st->flags.given());
                if (!cfg.ok()) return cfg.error();
                emitter::EmitOptions opts{cfg->BaseUrl, st->dryRun};
                auto r = runGenerate(registry, *cfg, st->incremental, opts);
                if (!r.error.ok()) return r.error;
                if (st->dryRun) {
                    std::cout << term::green("✓") << " Dry run — no files written\n" << std::flush;
                    printGenerateSummary(registry, r.modules, *cfg);
                } else if (!st->incremental) {
                    printGenerateSummary(registry, r.modules, *cfg);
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
