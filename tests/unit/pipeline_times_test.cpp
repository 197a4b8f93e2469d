// The times the cache records are those of the contract as it was read: a
// file saved again while a run renders is still new to the next run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../temp_dir.h"
#include "cli/commands.h"
#include "config/cache.h"
#include "emitter/emitter.h"

namespace zarn {
namespace {

namespace stdfs = std::filesystem;

std::string gEditDuringEmit;  // a file the backend gives a new time while it renders

class EditingBackend : public emitter::BackendEmitter {
public:
    Status Emit(const ast::AST& contract, const emitter::ModuleSelection& selection, emitter::OutputSink& out,
                const emitter::EmitOptions&) const override {
        if (!gEditDuringEmit.empty()) {
            stdfs::last_write_time(gEditDuringEmit, stdfs::last_write_time(gEditDuringEmit) + std::chrono::seconds(10));
            gEditDuringEmit.clear();
        }
        for (const auto* m : selection.selected(contract)) {
            if (auto st = out.Write(m->Name + ".txt", m->Name + "\n"); !st.ok()) return st;
        }
        return ok();
    }
};

TEST(PipelineTimes, AnEditDuringARunIsNotTakenAsSeen) {
    emitter::Registry registry;
    registry.AddBackend("editing", std::make_unique<EditingBackend>());
    testsupport::TempDir tmp;
    const std::string root = tmp.path();
    std::ofstream(root + "/app.zarn") << "model User {\n  id: uuid\n}\nmodule Users {\n  action Get { method: GET path: /u output: User }\n}\n";
    config::ResolvedConfig cfg;
    cfg.Input = root + "/app.zarn";
    cfg.Backend = "editing";
    cfg.Frontend = "none";
    cfg.Out = root + "/out";
    cfg.ConfigDir = root;

    auto run = [&](bool incremental) {
        auto r = cli::runGenerate(registry, cfg, incremental, emitter::EmitOptions{});
        EXPECT_TRUE(r.error.ok()) << r.error.error().message();
        return r.modules;
    };
    for (bool incremental : {false, true}) {
        SCOPED_TRACE(incremental ? "incremental run" : "full run");
        // Make the incremental case one that renders (and so saves).
        if (incremental) stdfs::last_write_time(cfg.Input, stdfs::last_write_time(cfg.Input) + std::chrono::seconds(5));
        gEditDuringEmit = cfg.Input;
        EXPECT_EQ(run(incremental), std::vector<std::string>{"Users"});
        EXPECT_EQ(run(true), std::vector<std::string>{"Users"});  // the edit is still news
        EXPECT_TRUE(run(true).empty());
    }
    std::error_code ec;
    stdfs::remove_all(root, ec);
}

}  // namespace
}  // namespace zarn
