// The zarn executable end to end: each command run in a temporary folder,
// with its standard output, standard error and exit status checked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "emitter/emitter.h"
#include "run.h"

namespace zarn {
namespace {

using namespace clitest;

const std::string kCheck = "\x1b[32m✓\x1b[0m";
const std::string kErrorLabel = "\x1b[31mError: \x1b[0m";

std::string bold(const std::string& s) { return "\x1b[1m" + s + "\x1b[0m"; }

bool hasNodeBackend() { return true; }

// A folder with `zarn init` already run in it.
class ScaffoldedProject : public ::testing::Test {
protected:
    void SetUp() override {
        auto r = run({"init"}, dir());
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::string& dir() const { return scratch_.path(); }
    std::string at(const std::string& rel) const { return dir() + "/" + rel; }
    void touch(const std::string& rel) const {
        stdfs::last_write_time(at(rel), stdfs::last_write_time(at(rel)) + std::chrono::seconds(10));
    }

private:
    Scratch scratch_;
};

TEST(Cli, VersionAndRootHelp) {
    Scratch s;
    auto r = run({"--version"}, s.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "zarn version v0.1.7\n");
    EXPECT_EQ(r.err, "");

    r = run({}, s.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Zarn — contract-first, multi-stack API code generator.\n\n"
                         "Write .zarn contracts once, generate typed frontend SDKs and backend\n"
                         "service interfaces for any framework. Zero runtime dependencies.\n\n"
                         "  zarn init                    Scaffold a new project\n"),
              std::string::npos)
        << r.out;
}

TEST(Cli, UsageErrorsPrintOneRedLine) {
    Scratch s;
    struct Case {
        std::vector<std::string> args;
        const char* message;  // empty: the library's own wording
    } cases[] = {
        {{"bogus"}, ""},
        {{"--bogus"}, ""},
        {{"generate", "--bogus"}, ""},
        {{"validate", "a.zarn", "b.zarn"}, "accepts at most 1 arg(s), received 2"},
        {{"ast", "a.zarn", "b.zarn"}, "accepts at most 1 arg(s), received 2"},
        {{"validate"}, "no input file specified and no zarn.config.json found"},
        {{"ast"}, "no input file specified and no zarn.config.json found"},
        {{"openapi"}, "no input file specified and no zarn.config.json found"},
        {{"clean"}, "no input file (use --input or create zarn/zarn.config.json)"},
        {{"generate"}, "no input file (use --input or create zarn/zarn.config.json)"},
        {{"watch"}, "no input file (use --input or create zarn/zarn.config.json)"},
    };
    for (const auto& c : cases) {
        std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        auto r = run(c.args, s.path());
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.out, "") << what;  // no usage text, no banner
        if (*c.message) {
            EXPECT_EQ(r.err, kErrorLabel + c.message + "\n") << what;
        } else {
            EXPECT_EQ(r.err.rfind(kErrorLabel, 0), 0u) << what << ": " << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
        }
    }
}

TEST(Cli, ValidateAndAst) {
    Scratch s;
    spit(s.path() + "/ok.zarn", "model User {\n  description: \"Tom & <Jerry>\"\n  id: uuid\n}\n");
    spit(s.path() + "/bad.zarn", "model User {\n  role: Rol\n}\nenum Role { }\n");
    spit(s.path() + "/syntax.zarn", "model {\n");

    auto r = run({"validate", "ok.zarn"}, s.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kCheck + " Contract is valid\n");
    EXPECT_EQ(r.err, "");

    r = run({"validate", "bad.zarn"}, s.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "\x1b[31merror: \x1b[0mbad.zarn:4: enum \"Role\" has no values\n"
              "\x1b[31merror: \x1b[0mbad.zarn:2: model \"User\", field \"role\": undefined type \"Rol\" "
              "(did you mean \"Role\"?)\n");

    // A syntax error reads like the validator's errors, located in its file.
    r = run({"validate", "syntax.zarn"}, s.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\x1b[31merror: \x1b[0msyntax.zarn:1: model name: expected identifier, got \"{\"\n");

    // ast does not validate; it dumps whatever loaded.
    r = run({"ast", "bad.zarn"}, s.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "{\n  \"astVersion\": \"1.0.0\",\n  \"models\": [\n    {\n      \"name\": \"User\",\n"
              "      \"fields\": [\n        {\n          \"name\": \"role\",\n          \"type\": \"Rol\"\n"
              "        }\n      ]\n    }\n  ],\n  \"modules\": null,\n  \"enums\": [\n    {\n"
              "      \"name\": \"Role\",\n      \"values\": null\n    }\n  ]\n}\n");

    r = run({"ast", "ok.zarn"}, s.path());
    EXPECT_NE(r.out.find("\"description\": \"Tom \\u0026 \\u003cJerry\\u003e\""), std::string::npos) << r.out;
}

TEST(Cli, ValidateReadsTheConfigurationButNotItsAliases) {
    Scratch s;
    // The configuration maps "models" elsewhere; validate ignores the map.
    spit(s.path() + "/zarn/zarn.config.json", R"({"input": "app.zarn", "aliases": {"models": "elsewhere"}})");
    spit(s.path() + "/zarn/app.zarn", "import @models/m\n");
    spit(s.path() + "/zarn/models/m.zarn", "model M { }\n");
    auto r = run({"validate"}, s.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kCheck + " Contract is valid\n");

    // A broken configuration matters only when no file is named.
    spit(s.path() + "/zarn/zarn.config.json", R"({"input": 1})");
    r = run({"validate"}, s.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kErrorLabel + "parsing zarn/zarn.config.json: \"input\": expected a string, got number\n");
    r = run({"validate", "zarn/app.zarn"}, s.path());
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Cli, InitWritesTheScaffold) {
    Scratch s;
    auto r = run({"init"}, s.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, kCheck + " Created zarn/zarn.config.json\n" + kCheck + " Created zarn/app.zarn\n" + kCheck +
                         " Created zarn/models/user.zarn\n" + kCheck + " Created zarn/models/common.zarn\n" + kCheck +
                         " Created zarn/modules/users.zarn\n" + kCheck + " Created zarn/modules/auth.zarn\n" + kCheck +
                         " Created README.md\n" + "\n  " + bold("Zarn project ready.") + "\n\n  Next steps:\n" +
                         "    1. Edit zarn/models/ and zarn/modules/ to define your API\n" +
                         "    2. Run: " + bold("zarn generate") + "\n");
    struct File {
        const char* path;
        std::uintmax_t size;  // 0: not pinned
    } files[] = {{"zarn/zarn.config.json", 169}, {"zarn/app.zarn", 346},          {"zarn/models/user.zarn", 882},
                 {"zarn/models/common.zarn", 586}, {"zarn/modules/users.zarn", 0}, {"zarn/modules/auth.zarn", 0},
                 {"README.md", 2198}};
    for (const auto& f : files) {
        std::string p = s.path() + "/" + f.path;
        ASSERT_TRUE(stdfs::exists(p)) << f.path;
        if (f.size > 0) {
            EXPECT_EQ(stdfs::file_size(p), f.size) << f.path;
        }
        EXPECT_EQ(stdfs::status(p).permissions() & stdfs::perms::all,
                  stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read |
                      stdfs::perms::others_read)
            << f.path;
    }

    // The scaffold is a valid contract, laid out as zarn fmt lays it out.
    r = run({"validate"}, s.path());
    EXPECT_EQ(r.status, 0) << r.err;
    r = run({"fmt", "--check"}, s.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;

    // A second init refuses and writes nothing.
    r = run({"init"}, s.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\x1b[31mError:\x1b[0m zarn project already initialized in this directory\n");
}

TEST(Cli, InitKeepsExistingFiles) {
    Scratch s;
    spit(s.path() + "/README.md", "my own readme\n");
    auto r = run({"init"}, s.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(kCheck + " Created zarn/modules/auth.zarn\n\x1b[33m•\x1b[0m Skipped README.md (already exists)\n\n"),
              std::string::npos)
        << r.out;
    std::size_t created = 0;
    for (auto p = r.out.find(" Created "); p != std::string::npos; p = r.out.find(" Created ", p + 1)) ++created;
    EXPECT_EQ(created, 6u);
    EXPECT_EQ(slurp(s.path() + "/README.md"), "my own readme\n");

    // A lone zarn.config.json in the folder also counts as initialised.
    Scratch t;
    spit(t.path() + "/zarn.config.json", "{}");
    r = run({"init"}, t.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\x1b[31mError:\x1b[0m zarn project already initialized in this directory\n");
    EXPECT_FALSE(stdfs::exists(t.path() + "/zarn"));
}

TEST_F(ScaffoldedProject, CleanTwice) {
    spit(at("generated/types/users.ts"), "// AUTO-GENERATED BY ZARN — DO NOT EDIT\nx");
    spit(at("zarn/.zarn-cache.json"), "{}");
    auto r = run({"clean"}, dir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kCheck + " Cleaned " + bold(at("generated")) + "\n");
    EXPECT_FALSE(stdfs::exists(at("generated")));
    EXPECT_FALSE(stdfs::exists(at("zarn/.zarn-cache.json")));
    EXPECT_TRUE(stdfs::exists(at("zarn/app.zarn")));

    spit(at("zarn/.zarn-cache.json"), "{}");
    r = run({"clean"}, dir());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kCheck + " Nothing to clean — output directory does not exist\n");
    EXPECT_TRUE(stdfs::exists(at("zarn/.zarn-cache.json")));  // left alone when there is no output
}

// A FIFO or a device where zarn keeps its state or configuration would block
// a run or never end: the cache is then not used (said once), the
// configuration is an error naming it.
TEST_F(ScaffoldedProject, StateAndConfigurationThatAreNoRegularFiles) {
    ASSERT_EQ(run({"generate"}, dir()).status, 0);
    const std::string cache = at("zarn/.zarn-cache.json");
    for (const char* kind : {"fifo", "device"}) {
        SCOPED_TRACE(kind);
        stdfs::remove(cache);
        if (std::string(kind) == "fifo") {
            ASSERT_EQ(::mkfifo(cache.c_str(), 0644), 0);
        } else {
            stdfs::create_symlink("/dev/zero", cache);
        }
        auto r = run({"generate", "--incremental"}, dir());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "note: the cache was not used (read " + cache +
                             ": not a regular file); generating everything\n");
        EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(cache)));
        r = run({"generate", "--incremental"}, dir());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, kCheck + " Nothing changed\n");
    }

    const std::string config = at("zarn/zarn.config.json");
    const std::string kept = slurp(config);
    stdfs::remove(config);
    ASSERT_EQ(::mkfifo(config.c_str(), 0644), 0);
    for (std::vector<std::string> args : {std::vector<std::string>{"validate"}, {"generate"}, {"clean"}, {"ast"}}) {
        auto r = run(args, dir());
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, kErrorLabel + "read zarn/zarn.config.json: not a regular file\n") << args[0];
    }
    Scratch older;
    stdfs::create_directories(older.path() + "/zarn");
    ASSERT_EQ(::mkfifo((older.path() + "/zarn.config.json").c_str(), 0644), 0);
    stdfs::remove(config);
    spit(config, kept);
    auto r = run({"breaking", "--against", older.path()}, dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kErrorLabel + "read " + older.path() + "/zarn.config.json: not a regular file\n");
}

// Descriptions go into comments of every target: a control character or a
// line separator (U+2028 ends a line in JavaScript) is never written raw.
TEST(Cli, ControlCharactersInDescriptionsNeverReachTheOutput) {
    Scratch s;
    std::string nul(1, '\0');
    spit(s.path() + "/app.zarn", std::string("enum E {\n  description: \"e\x01\x1b[31m\"\n  a\n}\n") +
                                     "model M {\n  description: \"m" + nul + "x\x7f\xc2\x85\tz\"\n  e: E\n}\n" +
                                     "module Mm {\n  description: \"*/\xe2\x80\xa8" "alert(1)\xe2\x80\xa9\"\n"
                                     "  action a {\n    description: \"a\rb\"\n    method: GET\n    path: /a\n"
                                     "    output: M\n  }\n}\n");
    for (const char* backend : {"node", "python", "go", "rust", "java", "csharp", "php"}) {
        SCOPED_TRACE(backend);
        const std::string out = s.path() + "/out-" + backend;
        auto r = run({"generate", "--input", "app.zarn", "--backend", backend, "--frontend", "typescript", "--out", out},
                     s.path());
        ASSERT_EQ(r.status, 0) << r.err;
        for (const auto& entry : stdfs::recursive_directory_iterator(out)) {
            if (!entry.is_regular_file()) continue;
            // The embedded OpenAPI document is data, the text `zarn openapi`
            // writes, its strings escaped as JSON escapes them.
            const std::string name = entry.path().filename().string();
            if (name.find("openapi") != std::string::npos || name.find("OpenApi") != std::string::npos) continue;
            const std::string text = slurp(entry.path().string());
            for (std::size_t i = 0; i < text.size(); ++i) {
                const unsigned char c = static_cast<unsigned char>(text[i]);
                const bool control = (c < 0x20 && c != '\n' && c != '\t') || c == 0x7f ||
                                     (c == 0xc2 && i + 1 < text.size() &&
                                      static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                                      static_cast<unsigned char>(text[i + 1]) <= 0x9f) ||
                                     text.compare(i, 3, "\xe2\x80\xa8") == 0 || text.compare(i, 3, "\xe2\x80\xa9") == 0;
                ASSERT_FALSE(control) << entry.path() << " at byte " << i;
            }
        }
    }
}

// The servers answer GET at the OpenAPI document's path themselves: an
// action there is refused, naming it, unless the document moves or is not
// served.
TEST(Cli, AnActionWhereTheDocumentIsServedIsRefused) {
    Scratch s;
    spit(s.path() + "/app.zarn", "module Docs {\n  action document {\n    method: GET\n    path: /openapi.json\n  }\n}\n");
    auto r = run({"generate", "--input", "app.zarn", "--backend", "go", "--frontend", "none"}, s.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("app.zarn:2: module \"Docs\", action \"document\": GET /openapi.json is where the servers serve "
                         "the OpenAPI document"),
              std::string::npos)
        << r.err;
    for (const char* serve : {"false", "\"/api/openapi.json\""}) {
        spit(s.path() + "/zarn.config.json",
             std::string(R"({"input": "app.zarn", "backend": "go", "frontend": "none", "openapi": {"serve": )") + serve +
                 "}}");
        r = run({"generate"}, s.path());
        EXPECT_EQ(r.status, 0) << serve << r.err;
    }
}

TEST_F(ScaffoldedProject, CleanRefusesFoldersHoldingTheProject) {
    struct Case {
        const char* configFile;
        std::string config;
        std::string shown;
        const char* why;
        std::string home;
    } cases[] = {
        {"zarn/zarn.config.json", R"({"input": "app.zarn", "out": ".."})", dir(), "it holds the project configuration",
         ""},
        {"zarn/zarn.config.json", R"({"input": "app.zarn", "out": "."})", at("zarn"),
         "it holds the project configuration", ""},
        {"zarn.config.json", R"({"input": "zarn/app.zarn", "out": "zarn/models/.."})", at("zarn"),
         "it holds the entry contract", ""},
        {"zarn/zarn.config.json", R"({"input": "app.zarn", "out": "../generated"})", at("generated"),
         "it is the home folder", at("generated")},
    };
    for (const auto& c : cases) {
        stdfs::remove(at("zarn.config.json"));
        stdfs::create_directories(at("generated"));
        spit(at(c.configFile), c.config);
        std::vector<std::string> env;
        if (!c.home.empty()) env.push_back("HOME=" + c.home);
        auto r = run({"clean"}, dir(), env);
        EXPECT_EQ(r.status, 1) << c.config;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kErrorLabel + "refusing to remove " + c.shown + ": " + c.why + "\n");
        EXPECT_TRUE(stdfs::exists(at("zarn/app.zarn")));
        EXPECT_TRUE(stdfs::exists(at("generated")));
    }
}

TEST_F(ScaffoldedProject, GenerateWithNodeBackend) {
    if (!hasNodeBackend()) GTEST_SKIP() << "node backend not registered";
    const std::string summaryHead = kCheck + " Generated → " + bold("./generated") + "\n";

    auto r = run({"generate", "--dry-run", "--frontend", "none"}, dir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(kCheck + " Dry run — no files written\n" + summaryHead, 0), 0u) << r.out;
    EXPECT_FALSE(stdfs::exists(at("generated")));
    EXPECT_FALSE(stdfs::exists(at("zarn/.zarn-cache.json")));  // a dry run records nothing

    r = run({"generate", "--frontend", "none"}, dir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(summaryHead, 0), 0u) << r.out;
    EXPECT_TRUE(stdfs::exists(at("generated/README.md")));
    EXPECT_FALSE(stdfs::exists(at("generated/client/api.ts")));

    r = run({"generate", "--incremental", "--frontend", "none"}, dir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kCheck + " Nothing changed\n");

    touch("zarn/modules/users.zarn");
    r = run({"generate", "--incremental", "--frontend", "none"}, dir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kCheck + " Regenerated Users → " + at("generated") + "\n");
    // The README still lists every module.
    EXPECT_NE(slurp(at("generated/README.md"))
                  .find("## Modules\n\n- **Users** — User management and lookup (4 actions)\n"
                        "- **Auth** — Authentication and session management (4 actions)\n\n"),
              std::string::npos);

    // The client a run without a frontend no longer writes goes; a dry run
    // says so and removes nothing.
    r = run({"generate"}, dir());
    ASSERT_TRUE(stdfs::exists(at("generated/client/api.ts")));
    const std::string clientGone = " 1 file no longer generated: client/api.ts\n";
    r = run({"generate", "--dry-run", "--frontend", "none"}, dir());
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "Would remove" + clientGone);
    EXPECT_TRUE(stdfs::exists(at("generated/client/api.ts")));
    r = run({"generate", "--frontend", "none"}, dir());
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "Removed" + clientGone);
    EXPECT_FALSE(stdfs::exists(at("generated/client")));

    // An unregistered frontend fails before anything is written.
    stdfs::remove_all(at("generated"));
    r = run({"generate", "--frontend", "nope"}, dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(kErrorLabel + "unknown frontend \"nope\" (supported: none, ", 0), 0u) << r.err;
    EXPECT_FALSE(stdfs::exists(at("generated")));

    r = run({"generate", "--backend", "nope"}, dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(kErrorLabel + "unknown backend \"nope\" (supported: ", 0), 0u) << r.err;

    // An empty value after "=" is an empty value (so the default backend),
    // never the next argument.
    r = run({"generate", "--backend=", "--dry-run", "--frontend", "none"}, dir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(kCheck + " Dry run — no files written\n", 0), 0u) << r.out;
}

TEST_F(ScaffoldedProject, GenerateReportsValidationErrorsWithExcerpts) {
    spit(at("zarn/modules/auth.zarn"),
         "module Auth {\n"
         "  action Login {\n"
         "    method: POST\n"
         "    path:   /auth/login\n"
         "    input:  LoginInputt\n"
         "  }\n"
         "}\n");
    auto r = run({"generate", "--backend", "node", "--frontend", "none"}, dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "\x1b[31m  error: \x1b[0mauth.zarn:2: module \"Auth\", action \"Login\": undefined input type "
              "\"LoginInputt\" (did you mean \"LoginInput\"?)\n"
              "  \x1b[2m   2\x1b[0m │\n"
              "  \x1b[2m   2\x1b[0m │   action Login {\n"
              "  \x1b[2m    \x1b[0m │\n" +
                  kErrorLabel + "contract validation failed\n");
    EXPECT_FALSE(stdfs::exists(at("generated")));
}

TEST_F(ScaffoldedProject, OpenAPIToFile) {
    auto r = run({"openapi", "-o", "openapi.json"}, dir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kCheck + " OpenAPI spec → " + bold("openapi.json") + "\n");
    std::string doc = slurp(at("openapi.json"));
    ASSERT_FALSE(doc.empty());
    EXPECT_EQ(doc.front(), '{');
    EXPECT_EQ(doc.back(), '}');  // no trailing newline in the file

    // On standard output the document ends with a newline.
    r = run({"openapi"}, dir());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, doc + "\n");
}

TEST(Cli, BashCompletionNamesTheCommands) {
    Scratch s;
    auto r = run({"completion", "bash"}, s.path());
    EXPECT_EQ(r.status, 0);
    for (const char* cmd : {"validate", "ast", "generate", "watch", "init", "clean", "openapi"}) {
        EXPECT_NE(r.out.find(cmd), std::string::npos) << cmd;
    }
    EXPECT_NE(r.out.find("--dry-run"), std::string::npos);
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}


TEST_F(ScaffoldedProject, WatchRegeneratesEditedFilesAndStopsOnInterrupt) {
    if (!hasNodeBackend()) GTEST_SKIP() << "node backend not registered";
    using namespace std::chrono_literals;
    spit(at("zarn/models/colors.zarn"), "enum Color { red green }\n");
    spit(at("zarn/app.zarn"), slurp(at("zarn/app.zarn")) + "import @models/colors\n");
    const std::string users = slurp(at("zarn/modules/users.zarn"));

    Process p({"watch", "--backend", "node", "--frontend", "none"}, dir());
    const std::string ready = kCheck + " Ready (2 module(s)) → " + at("generated") + "\n\n";
    ASSERT_TRUE(p.waitUntil([&](const std::string& o, const std::string&) { return o.find(ready) != std::string::npos; },
                            8s))
        << p.out() << p.err();
    EXPECT_EQ(p.out().rfind(bold("zarn watch") + "  •  watching for changes  •  Ctrl-C to stop\n\n" + ready, 0), 0u);

    auto waitLine = [&](const std::string& what, std::size_t n) {
        return p.waitUntil([&](const std::string& o, const std::string&) { return watchLines(o, what) >= n; }, 5s);
    };

    // A module file: only its module; the line names the file.
    spit(at("zarn/modules/users.zarn"), users + "// edited\n");
    touch("zarn/modules/users.zarn");
    const std::string usersChanged = "Users (changed: zarn/modules/users.zarn)";
    EXPECT_TRUE(waitLine(usersChanged, 1)) << p.out();

    // A file holding only enums: every module, as the enums reach the shared types.
    touch("zarn/models/colors.zarn");
    EXPECT_TRUE(waitLine("Users, Auth (changed: zarn/models/colors.zarn)", 1)) << p.out();

    // A model file: every module.
    touch("zarn/models/common.zarn");
    EXPECT_TRUE(waitLine("Users, Auth (changed: zarn/models/common.zarn)", 1)) << p.out();

    // Two failing runs in a row are reported once; the excerpts print each time.
    const std::string failed = "\x1b[31merror:\x1b[0m contract validation failed\n";
    const std::string broken = users + "module Users { }\n";
    spit(at("zarn/modules/users.zarn"), broken);
    touch("zarn/modules/users.zarn");
    EXPECT_TRUE(p.waitUntil([&](const std::string&, const std::string& e) { return count(e, failed) == 1; }, 5s))
        << p.err();
    spit(at("zarn/modules/users.zarn"), broken + "// still broken\n");
    touch("zarn/modules/users.zarn");
    EXPECT_TRUE(p.waitUntil([&](const std::string&, const std::string& e) {
        return count(e, "duplicate module name") == 2;
    }, 5s)) << p.err();

    // The fix is reported again.
    spit(at("zarn/modules/users.zarn"), users);
    touch("zarn/modules/users.zarn");
    EXPECT_TRUE(waitLine(usersChanged, 2)) << p.out();
    EXPECT_EQ(count(p.err(), failed), 1u) << p.err();

    p.signal(SIGINT);
    EXPECT_EQ(p.wait(5s), 0);
    std::string out = p.out();
    ASSERT_GE(out.size(), 16u);
    EXPECT_EQ(out.substr(out.size() - 16), "\nWatch stopped.\n") << out;
}

TEST(Cli, WatchReportsAFailedFirstRunAndStopsOnTerm) {
    using namespace std::chrono_literals;
    Scratch s;
    Process p({"watch", "--input", "missing.zarn", "--frontend", "none"}, s.path());
    ASSERT_TRUE(p.waitUntil(
        [](const std::string& o, const std::string&) { return o.find("Ctrl-C to stop\n\n\n") != std::string::npos; },
        8s))
        << p.out() << p.err();
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(5s), 0);
    EXPECT_EQ(p.out(), bold("zarn watch") + "  •  watching for changes  •  Ctrl-C to stop\n\n\n\nWatch stopped.\n");
    const std::string missing = s.path() + "/missing.zarn";
    EXPECT_EQ(p.err(), "\x1b[31merror: \x1b[0mreading " + missing + ": open " + missing +
                           ": no such file or directory\n");
}

}  // namespace
}  // namespace zarn

namespace zarn {
namespace {

// The summary names exactly the files a run leaves, whatever the backend: it
// is printed from what was written, so it cannot drift from the tree.
TEST_F(ScaffoldedProject, TheSummaryListsTheWrittenTree) {
    for (const char* backend : {"node", "python", "go", "rust", "java", "csharp", "php"}) {
        SCOPED_TRACE(backend);
        stdfs::remove_all(at("generated"));
        auto r = run({"generate", "--backend", backend, "--frontend", "typescript"}, dir());
        ASSERT_EQ(r.status, 0) << r.err;
        std::string plain;  // without colours
        for (std::size_t i = 0; i < r.out.size(); ++i) {
            if (r.out[i] == '\x1b') i = r.out.find('m', i);
            else plain += r.out[i];
        }
        std::set<std::string> listed;
        std::istringstream lines(plain);
        std::string line;
        std::getline(lines, line);  // "✓ Generated → ..."
        while (std::getline(lines, line)) {
            ASSERT_EQ(line.rfind("  ", 0), 0u) << line;
            const auto gap = line.find("  ", 2);
            std::string folder = line.substr(2, gap - 2);
            if (folder == "./") folder.clear();
            std::istringstream names(line.substr(gap + 2));
            for (std::string name; std::getline(names, name, ',');) {
                if (name.front() == ' ') name.erase(0, 1);
                listed.insert(folder + name);
            }
        }
        std::set<std::string> tree;
        for (const auto& e : stdfs::recursive_directory_iterator(at("generated")))
            if (e.is_regular_file()) tree.insert(stdfs::relative(e.path(), at("generated")).string());
        tree.erase(".zarn-manifest.json");
        EXPECT_EQ(listed, tree);
    }
}

}  // namespace
}  // namespace zarn
