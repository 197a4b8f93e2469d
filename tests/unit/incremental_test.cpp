// An incremental run must leave exactly the tree a full run of the same
// contract writes, for every backend: a module edit can move a type's
// declaration from one module's file to another's, and a file the run did
// not select must still end up right.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "config/config.h"
#include "test_support.h"

namespace zarn {
namespace {

namespace stdfs = std::filesystem;
using testsupport::readTree;
using testsupport::TempDir;

void put(const std::string& path, const std::string& text) {
    stdfs::create_directories(stdfs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// An edit's new text gets a later modification time than the run before
// it saw, whatever the file system's clock granularity.
void edit(const std::string& path, const std::string& text) {
    const auto before = stdfs::last_write_time(path);
    put(path, text);
    stdfs::last_write_time(path, before + std::chrono::seconds(10));
}

std::string moduleText(const std::string& name, const std::vector<std::string>& outputs) {
    std::string s = "module " + name + " {\n";
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        s += "  action Get" + outputs[i] + " { method: GET path: /" + name + "/" + std::to_string(i) +
             " output: " + outputs[i] + " }\n";
    }
    return s + "}\n";
}

config::ResolvedConfig configFor(const std::string& root, const std::string& backend) {
    config::ResolvedConfig cfg;
    cfg.Input = root + "/zarn/app.zarn";
    cfg.Backend = backend;
    cfg.Frontend = "typescript";
    cfg.Out = root + "/out";
    cfg.ConfigDir = root + "/zarn";
    cfg.Aliases = config::DefaultAliases();
    return cfg;
}

cli::GenerateResult generate(const config::ResolvedConfig& cfg, bool incremental) {
    auto r = cli::runGenerate(testsupport::emitters(), cfg, incremental, emitter::EmitOptions{});
    EXPECT_TRUE(r.error.ok()) << r.error.error().message();
    return r;
}

// expectTheTreeOfAFullRun compares the output folder, as an incremental run
// left it, with what a full run writes into an empty one.
void expectTheTreeOfAFullRun(const config::ResolvedConfig& cfg) {
    const auto incremental = readTree(cfg.Out);
    stdfs::remove_all(cfg.Out);
    generate(cfg, false);
    const auto full = readTree(cfg.Out);
    EXPECT_EQ(incremental.size(), full.size());
    for (const auto& [path, text] : full) {
        auto it = incremental.find(path);
        if (it == incremental.end())
            ADD_FAILURE() << path << " is missing after the incremental run";
        else
            EXPECT_EQ(it->second, text) << path << " differs from a full run's";
    }
}

const char* kModels =
    "enum Tone { calm loud }\n"
    "model Alpha {\n  id: string\n}\n"
    "model Beta {\n  id: string\n  tone: Tone\n}\n"
    "model Gamma {\n  id: string\n  beta: Beta\n}\n";

TEST(Incremental, LeavesTheTreeAFullRunWrites) {
    struct Edit {
        const char* name;
        const char* file;  // under zarn/modules
        std::string text;
    };
    const std::vector<Edit> edits = {
        // First's types file declared Alpha and Second's re-exported it.
        {"the first user of a type stops using it", "first.zarn", moduleText("First", {"Beta"})},
        // Second declared Gamma (and Beta through it); now First does.
        {"an earlier module starts using a later one's type", "first.zarn",
         moduleText("First", {"Alpha", "Gamma"})},
        // Types first reached through an input and a query.
        {"a module starts taking an input and a query", "first.zarn",
         "module First {\n  action Put { method: PUT path: /first/:id input: Gamma query: Alpha output: Beta }\n}\n"},
        // A module put in front of the others takes their types over.
        {"a new module comes first", "first.zarn",
         moduleText("Zeroth", {"Gamma"}) + moduleText("First", {"Alpha"})},
    };
    for (const auto& backend : testsupport::emitters().Backends()) {
        for (const auto& e : edits) {
            SCOPED_TRACE(backend + ": " + e.name);
            TempDir dir;
            const std::string root = dir.path();
            put(root + "/zarn/app.zarn", "import @models/all\nimport @modules/first\nimport @modules/second\n");
            put(root + "/zarn/models/all.zarn", kModels);
            put(root + "/zarn/modules/first.zarn", moduleText("First", {"Alpha"}));
            put(root + "/zarn/modules/second.zarn", moduleText("Second", {"Alpha", "Gamma"}));
            const config::ResolvedConfig cfg = configFor(root, backend);
            generate(cfg, false);
            edit(root + "/zarn/modules/" + e.file, e.text);
            auto r = generate(cfg, true);
            EXPECT_FALSE(r.modules.empty());  // a selection of modules, not nothing
            expectTheTreeOfAFullRun(cfg);
        }
    }
}

// The entry file declares nothing, but the order of its imports is the
// order of the modules, and with it which module declares each type; so is
// the file a module is declared in.
TEST(Incremental, ModulesInAnotherOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> edits;  // file under zarn -> new text
        std::vector<std::string> modules;
    } cases[] = {
        {"imports reordered",
         {{"app.zarn", "import @models/all\nimport @modules/second\nimport @modules/first\nimport @modules/mid\n"}},
         {"Second", "First", "Mid"}},
        // Mid comes first now and declares Alpha, which First did; neither
        // Mid's file nor the file First left selects Mid.
        {"a module moved behind another",
         {{"modules/first.zarn", "// First moved to second.zarn\n"},
          {"modules/second.zarn", moduleText("Second", {"Beta"}) + moduleText("First", {"Alpha"})}},
         {"Mid", "Second", "First"}},
    };
    for (const auto& backend : testsupport::emitters().Backends()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(backend + ": " + c.name);
            TempDir dir;
            const std::string root = dir.path();
            put(root + "/zarn/models/all.zarn", kModels);
            put(root + "/zarn/modules/first.zarn", moduleText("First", {"Alpha"}));
            put(root + "/zarn/modules/mid.zarn", moduleText("Mid", {"Alpha", "Gamma"}));
            put(root + "/zarn/modules/second.zarn", moduleText("Second", {"Beta"}));
            put(root + "/zarn/app.zarn",
                "import @models/all\nimport @modules/first\nimport @modules/mid\nimport @modules/second\n");
            const config::ResolvedConfig cfg = configFor(root, backend);
            generate(cfg, false);
            for (const auto& [file, text] : c.edits) edit(root + "/zarn/" + file, text);
            auto r = generate(cfg, true);
            EXPECT_EQ(r.modules, c.modules);  // every module
            expectTheTreeOfAFullRun(cfg);
        }
    }
}

// The storefront fixture spreads its modules over four files. The first
// module of each file in turn gains an action for every model at its end, so
// it takes over the declaration of each type no module before it uses.
TEST(Incremental, EditsToEachModuleFileOfALargerContract) {
    const stdfs::path fixture = stdfs::path(ZARN_SOURCE_DIR) / "tests/fixtures/rich/zarn";
    const ast::AST contract = testsupport::loadFixture("rich");
    std::vector<std::string> files;
    for (const auto& e : stdfs::directory_iterator(fixture / "modules")) files.push_back(e.path().filename());
    std::sort(files.begin(), files.end());
    std::string actions;
    for (std::size_t i = 0; i < contract.Models.size(); ++i) {
        actions += "\n  action take" + std::to_string(i) + " { method: GET path: /takeover/" + std::to_string(i) +
                   " output: " + contract.Models[i].Name + " }";
    }
    for (const auto& backend : testsupport::emitters().Backends()) {
        for (const auto& file : files) {
            SCOPED_TRACE(backend + ": " + file);
            TempDir dir;
            stdfs::copy(fixture, dir.path() + "/zarn", stdfs::copy_options::recursive);
            const config::ResolvedConfig cfg = configFor(dir.path(), backend);
            generate(cfg, false);
            const std::string path = dir.path() + "/zarn/modules/" + file;
            std::string text = testsupport::readText(path);
            std::size_t head = 0;  // where the file's first module starts, at the start of a line
            if (text.rfind("module ", 0) != 0) {
                head = text.find("\nmodule ");
                ASSERT_NE(head, std::string::npos);
                ++head;
            }
            const std::size_t end = text.find("\n}", head);  // the module's closing brace
            const std::string name = text.substr(head + 7, text.find(' ', head + 7) - head - 7);
            edit(path, text.insert(end, actions));
            auto r = generate(cfg, true);
            EXPECT_NE(std::find(r.modules.begin(), r.modules.end(), name), r.modules.end()) << name;
            EXPECT_LT(r.modules.size(), contract.Modules.size());  // not everything
            expectTheTreeOfAFullRun(cfg);
        }
    }
}

// A model or a module that leaves the contract leaves files behind that a
// run over the new contract does not write (a model's own file in Java, C#
// and PHP; a module's routes, which may use what is gone). Whether the run
// is incremental or not, the tree must be the one a full run writes.
TEST(Incremental, WhatLeavesTheContractLeavesTheTree) {
    struct Case {
        const char* name;
        std::function<void(const std::string& zarn)> change;
    } cases[] = {
        {"a file of models deleted",
         [](const std::string& zarn) {
             stdfs::remove(zarn + "/models/extra.zarn");
             edit(zarn + "/modules/second.zarn", moduleText("Second", {"Beta"}));
         }},
        {"a module no longer imported",
         [](const std::string& zarn) {
             edit(zarn + "/app.zarn", "import @models/*\nimport @modules/first\n");
         }},
    };
    for (const auto& backend : testsupport::emitters().Backends()) {
        for (const auto& c : cases) {
            for (bool incremental : {true, false}) {
                SCOPED_TRACE(backend + ": " + c.name + (incremental ? ", incremental" : ""));
                TempDir dir;
                const std::string zarn = dir.path() + "/zarn";
                put(zarn + "/app.zarn", "import @models/*\nimport @modules/first\nimport @modules/second\n");
                put(zarn + "/models/all.zarn", kModels);
                put(zarn + "/models/extra.zarn",
                    "enum Mood { glad sad }\nmodel Extra {\n  mood: Mood\n}\nmodel Filter {\n  q?: string\n}\n");
                put(zarn + "/modules/first.zarn", moduleText("First", {"Alpha"}));
                put(zarn + "/modules/second.zarn",
                    "module Second {\n  action Find { method: GET path: /second query: Filter output: Extra }\n}\n");
                const config::ResolvedConfig cfg = configFor(dir.path(), backend);
                generate(cfg, false);
                c.change(zarn);
                generate(cfg, incremental);
                expectTheTreeOfAFullRun(cfg);
            }
        }
    }
}

// A module a file gains may take another module's file names, which only a
// run over every module can tell: the incremental run fails as a full run
// does, or writes what a full run writes.
TEST(Incremental, ANewModuleMeetsEveryOther) {
    for (const auto& backend : testsupport::emitters().Backends()) {
        SCOPED_TRACE(backend);
        TempDir dir;
        const std::string root = dir.path();
        put(root + "/zarn/app.zarn", "import @models/all\nimport @modules/first\nimport @modules/second\n");
        put(root + "/zarn/models/all.zarn", kModels);
        put(root + "/zarn/modules/first.zarn", moduleText("First", {"Alpha"}));
        put(root + "/zarn/modules/second.zarn", moduleText("Second", {"Beta"}));
        config::ResolvedConfig cfg = configFor(root, backend);
        generate(cfg, false);
        const auto before = readTree(cfg.Out);
        edit(root + "/zarn/modules/second.zarn", moduleText("Second", {"Beta"}) + moduleText("FIRST", {"Gamma"}));
        auto incremental = cli::runGenerate(testsupport::emitters(), cfg, true, emitter::EmitOptions{});
        if (incremental.error.ok()) {
            expectTheTreeOfAFullRun(cfg);
            continue;
        }
        EXPECT_EQ(readTree(cfg.Out), before);  // nothing written
        cfg.Out = root + "/fresh";
        auto full = cli::runGenerate(testsupport::emitters(), cfg, false, emitter::EmitOptions{});
        ASSERT_FALSE(full.error.ok());
        EXPECT_EQ(incremental.error.error().message(), full.error.error().message());
        if (backend == "node") {
            EXPECT_EQ(full.error.error().message(),
                      "node emitter: modules \"First\" and \"FIRST\" would both be written to types/first.ts; rename "
                      "one of them");
        }
    }
}

}  // namespace
}  // namespace zarn
