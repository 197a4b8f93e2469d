// The generation pipeline in-process, with small test emitters: full runs,
// dry runs, incremental selection against the cache, the failure paths, the
// generated README, the validation report and the summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "config/cache.h"
#include "emitter/emitter.h"
#include "emitter/toolchain_versions.h"
#include "support/fsutil.h"
#include "test_support.h"

namespace zarn {
namespace {

namespace stdfs = std::filesystem;
using Strings = std::vector<std::string>;

std::atomic<int> gBackendCalls{0};
std::string gFrontendSawBackend;

// Writes one file per selected module and one index of every module of the
// contract it was given, the way real backends split per-module files from
// whole-program files.
class TestBackend : public emitter::BackendEmitter {
public:
    Status Emit(const ast::AST& contract, const emitter::ModuleSelection& selection, emitter::OutputSink& out,
                const emitter::EmitOptions&) const override {
        ++gBackendCalls;
        for (const auto* m : selection.selected(contract)) {
            if (auto st = out.Write("modules/" + m->Name + ".txt", m->Name + "\n"); !st.ok()) return st;
        }
        std::string index;
        for (const auto& m : contract.Modules) index += m.Name + "\n";
        return out.Write("index.txt", index);
    }
};

class FailingBackend : public emitter::BackendEmitter {
public:
    Status Emit(const ast::AST&, const emitter::ModuleSelection&, emitter::OutputSink& out,
                const emitter::EmitOptions&) const override {
        (void)out.Write("partial.txt", "x").ok();
        return Error("disk on fire");
    }
};

class TestFrontend : public emitter::FrontendEmitter {
public:
    Status Emit(const ast::AST& contract, emitter::OutputSink& out, const emitter::EmitOptions&,
                const emitter::BackendEmitter* backend) const override {
        gFrontendSawBackend = backend != nullptr ? "a backend" : "none";
        std::string s;
        for (const auto& m : contract.Modules) s += m.Name + "\n";
        return out.Write("client.txt", s);
    }
};

// The pipeline tests run on a registry of their own.
const emitter::Registry& testRegistry() {
    static const emitter::Registry r = [] {
        emitter::Registry reg;
        reg.AddBackend("testemit", std::make_unique<TestBackend>());
        reg.AddBackend("testemit2", std::make_unique<TestBackend>());
        reg.AddBackend("testfail", std::make_unique<FailingBackend>());
        reg.AddFrontend("testfront", std::make_unique<TestFrontend>());
        return reg;
    }();
    return r;
}

class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tmp_.path();
        write("zarn/app.zarn",
              "import @models/user\nimport @models/enums\nimport @modules/users\nimport @modules/billing\n");
        write("zarn/models/user.zarn", "model User {\n  id: uuid\n  role: Role\n}\n");
        write("zarn/models/enums.zarn", "enum Role { admin user }\n");
        write("zarn/modules/users.zarn",
              "module Users {\n"
              "  description: \"People\"\n"
              "  action Get { method: GET path: /users/:id output: User }\n"
              "  action List { method: GET path: /users output: User[] }\n"
              "}\n"
              "module Auth {\n"
              "  action Me { method: GET path: /me output: User }\n"
              "}\n");
        write("zarn/modules/billing.zarn",
              "module Billing {\n  action Pay { method: POST path: /pay input: User }\n}\n");
        cfg_.Input = root_ + "/zarn/app.zarn";
        cfg_.Backend = "testemit";
        cfg_.Frontend = "none";
        cfg_.Out = root_ + "/generated";
        cfg_.ConfigDir = root_ + "/zarn";
        cfg_.Aliases = config::DefaultAliases();
        gBackendCalls = 0;
    }
    void write(const std::string& rel, const std::string& text) {
        stdfs::path p = root_ + "/" + rel;
        stdfs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string read(const std::string& rel) {
        std::ifstream in(root_ + "/" + rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool exists(const std::string& rel) { return stdfs::exists(root_ + "/" + rel); }
    void touch(const std::string& rel) {
        stdfs::path p = root_ + "/" + rel;
        stdfs::last_write_time(p, stdfs::last_write_time(p) + std::chrono::seconds(10));
    }
    Strings moduleFiles() {
        Strings out;
        if (!exists("generated/modules")) return out;
        for (const auto& e : stdfs::directory_iterator(root_ + "/generated/modules"))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    cli::GenerateResult run(bool incremental, bool dryRun = false) {
        return cli::runGenerate(testRegistry(), cfg_, incremental, emitter::EmitOptions{}, false, dryRun);
    }
    cli::GenerateResult mustRun(bool incremental, bool dryRun = false) {
        auto r = run(incremental, dryRun);
        EXPECT_TRUE(r.error.ok()) << r.error.error().message();
        return r;
    }
    Strings allFiles() const {
        return {root_ + "/zarn/app.zarn", root_ + "/zarn/models/user.zarn", root_ + "/zarn/models/enums.zarn",
                root_ + "/zarn/modules/users.zarn", root_ + "/zarn/modules/billing.zarn"};
    }
    bool cacheIsCurrent() {
        auto c = cache::Load(cfg_.ConfigDir);
        return c.FileMTimes.size() == 5 && cache::ChangedFiles(c, allFiles()).empty();
    }

    testsupport::TempDir tmp_;
    std::string root_;
    config::ResolvedConfig cfg_;
};

const char* kAllIndex = "Users\nAuth\nBilling\n";

TEST_F(PipelineTest, FullRun) {
    auto r = mustRun(false);
    EXPECT_EQ(r.modules, (Strings{"Users", "Auth", "Billing"}));
    EXPECT_EQ(r.files, allFiles());
    EXPECT_EQ(moduleFiles(), (Strings{"Auth.txt", "Billing.txt", "Users.txt"}));
    EXPECT_EQ(read("generated/index.txt"), kAllIndex);
    std::string readme = read("generated/README.md");
    EXPECT_NE(readme.find("## Modules\n\n- **Users** — People (2 actions)\n- **Auth** (1 actions)\n"
                          "- **Billing** (1 actions)\n\n## "),
              std::string::npos)
        << readme;
    EXPECT_TRUE(cacheIsCurrent());
}

TEST_F(PipelineTest, DryRunWritesNothing) {
    auto r = mustRun(false, true);
    EXPECT_EQ(r.modules, (Strings{"Users", "Auth", "Billing"}));
    EXPECT_EQ(gBackendCalls, 1);
    EXPECT_FALSE(exists("generated"));
    // Not even the cache: it would claim output that was never written.
    EXPECT_FALSE(exists("zarn/.zarn-cache.json"));

    // A README of the user's is left alone too, and the dry run says what
    // the real run says of it: that it would refuse to replace it.
    write("generated/README.md", "mine");
    auto preview = run(false, true);
    ASSERT_FALSE(preview.error.ok());
    EXPECT_NE(preview.error.error().message().find("would refuse to replace 1 file(s)"), std::string::npos);
    EXPECT_EQ(read("generated/README.md"), "mine");
    auto real = run(false);
    ASSERT_FALSE(real.error.ok());
    EXPECT_NE(real.error.error().message().find("refusing to replace 1 file(s)"), std::string::npos);
}

TEST_F(PipelineTest, IncrementalWithNothingChanged) {
    mustRun(false);
    std::string cachePath = root_ + "/zarn/" + cache::kFileName;
    auto old = stdfs::last_write_time(cachePath) - std::chrono::hours(1);
    stdfs::last_write_time(cachePath, old);

    auto r = mustRun(true);
    EXPECT_TRUE(r.modules.empty());
    EXPECT_EQ(r.files, allFiles());
    EXPECT_EQ(gBackendCalls, 1);  // only the full run
    EXPECT_EQ(stdfs::last_write_time(cachePath), old);  // not rewritten
}

// The cache is trusted only for the output it describes: anything else
// about the target, or output gone missing, makes an incremental run a
// full one.
TEST_F(PipelineTest, IncrementalFallsBackToAFullRun) {
    struct Case {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"output folder removed", [this] { stdfs::remove_all(root_ + "/generated"); }},
        {"a generated file removed", [this] { stdfs::remove(root_ + "/generated/modules/Auth.txt"); }},
        {"record of the output removed", [this] { stdfs::remove(root_ + "/generated/.zarn-manifest.json"); }},
        {"another output folder", [this] { cfg_.Out = root_ + "/gen-py"; }},
        {"another backend", [this] { cfg_.Backend = "testemit2"; }},
        {"another frontend", [this] { cfg_.Frontend = "testfront"; }},
        {"a cache of an older version", [this] {
             auto c = cache::Load(cfg_.ConfigDir);
             c.GeneratedFor.Version = "v0.0.1";
             ASSERT_TRUE(cache::Save(c, cfg_.ConfigDir).ok());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cfg_.Out = root_ + "/generated";
        cfg_.Backend = "testemit";
        cfg_.Frontend = "none";
        stdfs::remove_all(root_ + "/generated");
        mustRun(false);
        c.change();
        auto r = mustRun(true);
        EXPECT_EQ(r.modules, (Strings{"Users", "Auth", "Billing"}));
        EXPECT_EQ(read(cfg_.Out.substr(root_.size() + 1) + "/index.txt"), kAllIndex);
        // And the next incremental run trusts the cache again.
        EXPECT_TRUE(mustRun(true).modules.empty());
    }

    // A dry run records nothing, so it cannot make a later run skip work.
    stdfs::remove_all(root_ + "/generated");
    stdfs::remove(root_ + "/zarn/.zarn-cache.json");
    cfg_.Out = root_ + "/generated";
    mustRun(false, true);
    EXPECT_EQ(mustRun(true).modules, (Strings{"Users", "Auth", "Billing"}));
    EXPECT_TRUE(exists("generated/index.txt"));
}

TEST_F(PipelineTest, IncrementalSelection) {
    struct Case {
        const char* touched;
        Strings modules;
    } cases[] = {
        {"zarn/modules/users.zarn", {"Users", "Auth"}},
        {"zarn/modules/billing.zarn", {"Billing"}},
        {"zarn/models/user.zarn", {"Users", "Auth", "Billing"}},  // a model file selects everything
        {"zarn/models/enums.zarn", {"Users", "Auth", "Billing"}},  // so does an enum file
        {"zarn/app.zarn", {}},                                    // nor do imports
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.touched);
        stdfs::remove_all(root_ + "/generated");
        mustRun(false);
        for (const auto& f : moduleFiles()) write("generated/modules/" + f, "old\n");
        int callsBefore = gBackendCalls;
        touch(c.touched);

        auto r = mustRun(true);
        EXPECT_EQ(r.modules, c.modules);
        EXPECT_TRUE(cacheIsCurrent());  // saved in every case, including no selection
        Strings rewritten;
        for (const auto& f : moduleFiles())
            if (read("generated/modules/" + f) != "old\n") rewritten.push_back(f);
        Strings files;
        for (const auto& m : c.modules) files.push_back(m + ".txt");
        std::sort(files.begin(), files.end());
        EXPECT_EQ(rewritten, files);
        if (c.modules.empty()) {
            EXPECT_EQ(gBackendCalls, callsBefore);
            continue;
        }
        // The backend sees the whole contract: its index keeps every module.
        EXPECT_EQ(read("generated/index.txt"), kAllIndex);
        // The README lists every module, not only the regenerated ones.
        EXPECT_NE(read("generated/README.md").find("## Modules\n\n- **Users** — People (2 actions)\n- **Auth** (1 actions)\n"
                                                    "- **Billing** (1 actions)\n\n## "),
                  std::string::npos);
    }
}

TEST_F(PipelineTest, FrontendGetsTheFullContract) {
    cfg_.Frontend = "testfront";
    mustRun(false);
    EXPECT_EQ(read("generated/client.txt"), kAllIndex);
    write("generated/client.txt", "old\n");
    touch("zarn/modules/billing.zarn");
    auto r = mustRun(true);
    EXPECT_EQ(r.modules, (Strings{"Billing"}));
    EXPECT_EQ(read("generated/client.txt"), kAllIndex);
    EXPECT_EQ(gFrontendSawBackend, "a backend");
}

TEST_F(PipelineTest, Failures) {
    // Unknown backend: nothing is written.
    cfg_.Backend = "nope";
    auto r = run(false);
    ASSERT_FALSE(r.error.ok());
    EXPECT_EQ(r.error.error().message(),
              "unknown backend \"nope\" (supported: testemit, testemit2, testfail)");
    EXPECT_EQ(r.files, allFiles());
    EXPECT_TRUE(r.modules.empty());
    EXPECT_FALSE(exists("generated"));
    EXPECT_FALSE(exists("zarn/.zarn-cache.json"));

    // A failing backend: nothing is written, no README and no cache.
    cfg_.Backend = "testfail";
    r = run(false);
    ASSERT_FALSE(r.error.ok());
    EXPECT_EQ(r.error.error().message(), "testfail emitter: disk on fire");
    EXPECT_FALSE(exists("generated"));
    EXPECT_FALSE(exists("generated/README.md"));
    EXPECT_FALSE(exists("zarn/.zarn-cache.json"));
    stdfs::remove_all(root_ + "/generated");

    // Unknown frontend: checked before anything is written.
    cfg_.Backend = "testemit";
    cfg_.Frontend = "nope";
    r = run(false);
    ASSERT_FALSE(r.error.ok());
    EXPECT_EQ(r.error.error().message(), "unknown frontend \"nope\" (supported: none, testfront)");
    EXPECT_FALSE(exists("generated"));
    EXPECT_FALSE(exists("generated/README.md"));
    EXPECT_FALSE(exists("zarn/.zarn-cache.json"));

    // Loader failure: no files are returned.
    cfg_.Input = root_ + "/zarn/missing.zarn";
    r = run(false);
    ASSERT_FALSE(r.error.ok());
    EXPECT_EQ(r.error.error().message(),
              "reading " + cfg_.Input + ": open " + cfg_.Input + ": no such file or directory");
    EXPECT_TRUE(r.files.empty());
}

TEST_F(PipelineTest, ValidationFailure) {
    write("zarn/modules/billing.zarn",
          "module Billing {\n  action Pay { method: POST path: /pay input: Usr }\n}\n");
    testing::internal::CaptureStderr();
    auto r = run(false);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(r.error.ok());
    EXPECT_EQ(r.error.error().message(), "contract validation failed");
    EXPECT_EQ(r.files, allFiles());
    EXPECT_FALSE(exists("generated"));
    EXPECT_FALSE(exists("zarn/.zarn-cache.json"));
    EXPECT_EQ(err,
              "\x1b[31m  error: \x1b[0mbilling.zarn:2: module \"Billing\", action \"Pay\": undefined input type "
              "\"Usr\" (did you mean \"User\"?)\n"
              "  \x1b[2m   2\x1b[0m │\n"
              "  \x1b[2m   2\x1b[0m │   action Pay { method: POST path: /pay input: Usr }\n"
              "  \x1b[2m    \x1b[0m │\n");
}

TEST_F(PipelineTest, CacheSaveFailureIsOnlyAWarning) {
    write("not-a-folder", "x");
    cfg_.ConfigDir = root_ + "/not-a-folder";
    testing::internal::CaptureStderr();
    auto r = run(false);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.error.ok());
    EXPECT_EQ(r.modules.size(), 3u);
    EXPECT_EQ(err, "\x1b[33mwarning: \x1b[0mcache save failed: mkdir " + cfg_.ConfigDir + ": not a directory\n");
}

TEST_F(PipelineTest, Summary) {
    auto cwd = stdfs::current_path();
    stdfs::create_directories(root_ + "/app");
    stdfs::current_path(root_ + "/app");
    // The rows are the run's files, by folder in order of each folder's
    // first file.
    const std::vector<std::string> written = {"modules/Users.txt", "index.txt", "modules/Auth.txt",
                                              "client/a/b.ts", "README.md"};
    struct Case {
        std::string out;
        std::string want;
    } cases[] = {
        {root_ + "/app",
         "\x1b[32m✓\x1b[0m Generated → \x1b[1m./.\x1b[0m\n"
         "  \x1b[2mmodules/\x1b[0m  Users.txt, Auth.txt\n"
         "  \x1b[2m./\x1b[0m  index.txt, README.md\n"
         "  \x1b[2mclient/a/\x1b[0m  b.ts\n"},
        {root_ + "/generated",
         "\x1b[32m✓\x1b[0m Generated → \x1b[1m./../generated\x1b[0m\n"
         "  \x1b[2mmodules/\x1b[0m  Users.txt, Auth.txt\n"
         "  \x1b[2m./\x1b[0m  index.txt, README.md\n"
         "  \x1b[2mclient/a/\x1b[0m  b.ts\n"},
    };
    for (const auto& c : cases) {
        cfg_.Out = c.out;
        testing::internal::CaptureStdout();
        cli::printGenerateSummary(written, cfg_);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.want);
    }
    stdfs::current_path(cwd);
}

// Emitters that describe themselves, to show where each part of the README
// comes from.
class DescribedBackend : public TestBackend {
public:
    bool ProvidesTypeScriptTypes() const override { return true; }
    emitter::ReadmeSection Readme(const ast::AST& contract, const emitter::ReadmeContext& context) const override {
        return {{{"server/", "The server"}, {"types/", "Types"}},
                "## Install\n\nInstall for " + std::to_string(contract.Modules.size()) + " modules from " +
                    context.OutDir + ".\n"};
    }
};

class DescribedFrontend : public TestFrontend {
public:
    emitter::ReadmeSection Readme(const ast::AST&, const emitter::ReadmeContext&,
                                  const emitter::BackendEmitter* backend) const override {
        return {{{"client/api.ts", "The client"}},
                std::string("## Call the API\n\nBeside ") + (backend != nullptr ? "a backend" : "nothing") + ".\n"};
    }
};

TEST(PipelineReadme, WholeText) {
    ast::AST a;
    ast::Module ping;
    ping.Name = "Ping";
    ping.Actions.resize(1);
    ast::Module users;
    users.Name = "Users";
    users.Description = "User management and lookup";
    users.Actions.resize(4);
    users.Actions[2].Output = "Account";
    a.Modules = {ping, users};
    // The import example names a model an action uses: a model that no
    // action reaches may be declared in no types file.
    ast::Model lonely, user;
    lonely.Name = "Lonely";
    user.Name = "Account";
    a.Models = {lonely, user};
    const std::string head =
        "# Generated by Zarn\n"
        "\n"
        "> \xe2\x9a\xa0\xef\xb8\x8f **DO NOT EDIT** the files zarn writes here (recorded in `.zarn-manifest.json`): "
        "`zarn generate`\n"
        "> rewrites them on every run. A file of your own that zarn did not write is kept: a run never\n"
        "> removes it and refuses to replace it unless forced.\n"
        "\n"
        "## Structure\n"
        "\n"
        "| Path | Description |\n"
        "|------|-------------|\n";
    const std::string regenerate =
        "\n"
        "## Regenerate\n"
        "\n"
        "```bash\n"
        "zarn generate\n"
        "```\n";
    DescribedBackend backend;
    DescribedFrontend frontend;
    EXPECT_EQ(cli::generatedReadme(a, &backend, &frontend, "out/gen"),
              head +
                  "| `server/` | The server |\n"
                  "| `types/` | Types |\n"
                  "| `client/api.ts` | The client |\n"
                  "\n"
                  "## Modules\n"
                  "\n"
                  "- **Ping** (1 actions)\n"
                  "- **Users** — User management and lookup (4 actions)\n"
                  "\n"
                  "## Install\n"
                  "\n"
                  "Install for 2 modules from out/gen.\n"
                  "\n"
                  "## Import Alias\n"
                  "\n"
                  "Add to your `tsconfig.json`:\n"
                  "\n"
                  "```json\n"
                  "{\n"
                  "  \"compilerOptions\": {\n"
                  "    \"paths\": {\n"
                  "      \"@zarn/*\": [\"./out/gen/*\"]\n"
                  "    }\n"
                  "  }\n"
                  "}\n"
                  "```\n"
                  "\n"
                  "Then import:\n"
                  "```typescript\n"
                  "import type { Account } from '@zarn/types';\n"
                  "import { api } from '@zarn/client/api';\n"
                  "```\n"
                  "\n"
                  "## Call the API\n"
                  "\n"
                  "Beside a backend.\n" +
                  regenerate);

    // Nothing to describe: the sections stay, empty, and no TypeScript
    // alias is offered where no TypeScript is generated.
    TestBackend silent;
    EXPECT_EQ(cli::generatedReadme(ast::AST{}, &silent, nullptr, "generated"),
              head + "\n## Modules\n\n" + regenerate);
    // A folder outside the current one is reached with "..".
    std::string up = cli::generatedReadme(ast::AST{}, nullptr, &frontend, "../gen");
    EXPECT_NE(up.find("\"@zarn/*\": [\"../gen/*\"]"), std::string::npos) << up;
    EXPECT_NE(up.find("Beside nothing."), std::string::npos) << up;
}

std::string slurpSource(const std::string& rel) {
    std::ifstream in(std::string(ZARN_SOURCE_DIR) + "/" + rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The READMEs of the real backends name the versions the toolchain tests pin,
// taken from the committed files at build time.
TEST(PipelineReadme, RealBackendsNameTheTestedVersions) {
    const ast::AST contract = testsupport::loadFixture("rich");
    const std::string pkg = slurpSource("tests/toolchain/node/package.json");
    std::string node = cli::generatedReadme(contract, &testsupport::backendNamed("node"),
                                            &testsupport::frontendNamed("typescript"), "generated");
    for (const char* name : {"express", "zod", "typescript", "@types/express", "@types/node"}) {
        std::string version(emitter::NodePackageVersion(name));
        EXPECT_NE(pkg.find("\"" + std::string(name) + "\": \"" + version + "\""), std::string::npos) << name;
        EXPECT_NE(node.find(std::string(name) + "@" + version), std::string::npos)
            << name << "\n" << node;
    }
    for (const char* part : {"finishRouter(router);", "from './generated/routes/", "| `schemas/schemas.ts` |",
                             "| `client/api.ts` |", "\"@zarn/*\": [\"./generated/*\"]", "import { api } from './generated/client/api';"}) {
        EXPECT_NE(node.find(part), std::string::npos) << part << "\n" << node;
    }
    EXPECT_EQ(node.find(".py"), std::string::npos);

    std::string py = cli::generatedReadme(contract, &testsupport::backendNamed("python"), nullptr, "generated");
    for (const char* part : {"pip install -r generated/requirements.txt", "from generated.routes.", "app = Flask(__name__)",
                             "| `schemas/schemas.py` |", "| `requirements.txt` |"}) {
        EXPECT_NE(py.find(part), std::string::npos) << part << "\n" << py;
    }
    for (const char* absent : {".ts`", "tsconfig", "Import Alias", "npm"}) {
        EXPECT_EQ(py.find(absent), std::string::npos) << absent << "\n" << py;
    }

    // Type declarations of a contract without models, and no client: nothing
    // to import, so no alias section with an empty block.
    ast::AST bare = contract;
    bare.Models.clear();
    bare.Enums.clear();
    std::string nodeOnly = cli::generatedReadme(bare, &testsupport::backendNamed("node"), nullptr, "generated");
    EXPECT_EQ(nodeOnly.find("Import Alias"), std::string::npos) << nodeOnly;

    // requirements.txt holds every pin of the toolchain test, in its order.
    std::string want = "# AUTO-GENERATED BY ZARN — DO NOT EDIT\n# The versions zarn's own tests run this code with.\n";
    std::istringstream lines(slurpSource("tests/toolchain/python/requirements.txt"));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#') want += line + "\n";
    }
    EXPECT_NE(want.find("Flask=="), std::string::npos);
    EXPECT_EQ(testsupport::renderBackend("python", contract).at("requirements.txt"), want);
}

class ValidationReport : public PipelineTest {};

TEST_F(ValidationReport, Excerpts) {
    write("a/user.zarn", "line one\nline two\n  line three\r\nfour\nfive\nsix\nseven\neight\nnine\n");
    write("c/api.zarn", "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine");
    const std::string user = root_ + "/a/user.zarn", api = root_ + "/c/api.zarn", gone = root_ + "/missing/gone.zarn";
    const Strings files{user, api, gone};

    const std::string E = "\x1b[31m  error: \x1b[0m";
    struct Case {
        validator::Diagnostic d;
        std::string excerpt;
    } cases[] = {
        {{api, 3, "bad thing", ""},
         "  \x1b[2m   3\x1b[0m │\n  \x1b[2m   3\x1b[0m │ three\n  \x1b[2m    \x1b[0m │\n"},
        {{user, 3, "carriage return stays", ""},
         "  \x1b[2m   3\x1b[0m │\n  \x1b[2m   3\x1b[0m │   line three\r\n  \x1b[2m    \x1b[0m │\n"},
        {{user, 10, "the empty last line after a final newline", ""},
         "  \x1b[2m  10\x1b[0m │\n  \x1b[2m  10\x1b[0m │ \n  \x1b[2m    \x1b[0m │\n"},
        {{api, 10, "past the end of a 9-line file", ""}, ""},
        {{api, 0, "no line", ""}, ""},
        {{gone, 1, "unreadable file", ""}, ""},
        {{root_ + "/other.zarn", 1, "a file that was not loaded", ""}, ""},
        {{"", 3, "no file", ""}, ""},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        cli::printValidationErrors({c.d}, files);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), E + c.d.Text() + "\n" + c.excerpt) << c.d.Message;
    }
}

// Two loaded files may share a base name: each error shows the line of its
// own file, and the text keeps the base name only.
TEST_F(ValidationReport, FilesWithTheSameBaseName) {
    write("a/types.zarn", "a one\na two\n");
    write("b/types.zarn", "b one\nb two\n");
    const std::string a = root_ + "/a/types.zarn", b = root_ + "/b/types.zarn";
    testing::internal::CaptureStderr();
    cli::printValidationErrors({{a, 2, "x", ""}, {b, 1, "y", "Role"}}, {a, b});
    const std::string E = "\x1b[31m  error: \x1b[0m";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              E + "types.zarn:2: x\n" + "  \x1b[2m   2\x1b[0m │\n  \x1b[2m   2\x1b[0m │ a two\n  \x1b[2m    \x1b[0m │\n" +
                  E + "types.zarn:1: y (did you mean \"Role\"?)\n" +
                  "  \x1b[2m   1\x1b[0m │\n  \x1b[2m   1\x1b[0m │ b one\n  \x1b[2m    \x1b[0m │\n");
}

TEST(DiagnosticsJSON, PathsRelativeToTheWorkingFolderAndOptionalKeys) {
    std::vector<validator::Diagnostic> ds{
        {"/p/zarn/models/user.zarn", 5, "model \"User\", field \"role\": undefined type \"Rol\"", "Role"},
        {"/elsewhere/a.zarn", 2, "duplicate model name: \"A<B>\"", ""},
        {"", 0, "enum \"E\" has no values", ""},
    };
    EXPECT_EQ(cli::diagnosticsJSON(ds, "/p"),
              "[\n"
              "  {\n"
              "    \"file\": \"zarn/models/user.zarn\",\n"
              "    \"line\": 5,\n"
              "    \"message\": \"model \\\"User\\\", field \\\"role\\\": undefined type \\\"Rol\\\"\",\n"
              "    \"suggestion\": \"Role\"\n"
              "  },\n"
              "  {\n"
              "    \"file\": \"../elsewhere/a.zarn\",\n"
              "    \"line\": 2,\n"
              "    \"message\": \"duplicate model name: \\\"A\\u003cB\\u003e\\\"\"\n"
              "  },\n"
              "  {\n"
              "    \"message\": \"enum \\\"E\\\" has no values\"\n"
              "  }\n"
              "]\n");
    EXPECT_EQ(cli::diagnosticsJSON({}, "/p"), "[]\n");
}

}  // namespace
}  // namespace zarn
