// Configuration discovery and resolution. Every test runs in a fresh
// temporary folder that becomes the current directory for its duration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../temp_dir.h"
#include "config/config.h"

namespace zarn {
namespace {

namespace stdfs = std::filesystem;

// Discovery starts from the current directory, so SetUp moves into sandbox_/proj and TearDown
// moves back. The current directory belongs to the whole process, so these tests cannot share a
// process with others running at the same time.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = stdfs::current_path();
        // A project folder one level down, so "../" stays inside the sandbox.
        sandbox_ = tmp_.path();
        dir_ = sandbox_ + "/proj";
        stdfs::create_directories(dir_);
        stdfs::current_path(dir_);
    }
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time tmp_ goes away.
    void TearDown() override { stdfs::current_path(saved_); }
    void write(const std::string& rel, const std::string& text) {
        // Missing parent folders are created, so a test can write "zarn/zarn.config.json" without
        // preparing zarn/.
        stdfs::path p = dir_ + "/" + rel;
        stdfs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // On failure the message is recorded and a default configuration returned. The test then goes
    // on to its other checks instead of calling value() on a failed result.
    config::ResolvedConfig resolve(const config::FlagOverrides& flags = {}) {
        auto r = config::BuildResolved(flags);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
        return r.ok() ? r.value() : config::ResolvedConfig{};
    }
    // The counterpart of resolve() for runs that must fail. An unexpected success gives "", which
    // also fails the caller's comparison with the wanted message.
    std::string resolveError(const config::FlagOverrides& flags = {}) {
        auto r = config::BuildResolved(flags);
        EXPECT_FALSE(r.ok());
        return r.ok() ? "" : r.error().message();
    }

    testsupport::TempDir tmp_;
    std::string sandbox_;  // parent of dir_
    std::string dir_;      // the current directory during a test
    stdfs::path saved_;
};

// Sets the value together with InputSet. A value without its Set field is ignored, as a case in
// FlagsAndDefaults shows for the backend.
config::FlagOverrides inputFlag(std::string v) {
    config::FlagOverrides f;
    f.Input = std::move(v);
    f.InputSet = true;
    return f;
}

// "out" climbs one level, so the result tells which folder it was resolved against: from proj/zarn
// it is proj/generated, from proj it is a sibling of proj.
const char* kScaffoldConfig = R"({
  "input": "app.zarn",
  "backend": "node",
  "frontend": "typescript",
  "out": "../generated",
  "aliases": {
    "models": "models",
    "modules": "modules"
  }
})";

TEST_F(ConfigTest, ConfigInZarnFolder) {
    write("zarn/zarn.config.json", kScaffoldConfig);
    auto c = resolve();
    // Relative paths in the file start at the folder that holds it, and the result is absolute and
    // normalised: proj/zarn/../generated becomes proj/generated.
    EXPECT_EQ(c.Input, dir_ + "/zarn/app.zarn");
    EXPECT_EQ(c.Out, dir_ + "/generated");
    EXPECT_EQ(c.ConfigDir, dir_ + "/zarn");
    EXPECT_EQ(c.Backend, "node");
    EXPECT_EQ(c.Frontend, "typescript");
    EXPECT_EQ(c.BaseUrl, "");
    // The file names only two aliases, both with their default values, so laying them over the
    // defaults changes nothing.
    EXPECT_EQ(c.Aliases, config::DefaultAliases());
}

TEST_F(ConfigTest, InputFlagMovesTheBaseToTheCurrentFolder) {
    write("zarn/zarn.config.json", kScaffoldConfig);
    // The file is still found and its "out" still used. The flag changes only what relative paths
    // are resolved against, and ConfigDir follows.
    auto c = resolve(inputFlag("zarn/app.zarn"));
    EXPECT_EQ(c.Input, dir_ + "/zarn/app.zarn");
    EXPECT_EQ(c.Out, sandbox_ + "/generated");  // the file's "../generated", now against the current folder
    EXPECT_EQ(c.ConfigDir, dir_);
}

TEST_F(ConfigTest, RootConfigWinsOverZarnFolder) {
    write("zarn.config.json", R"({"input": "root.zarn", "baseUrl": "http://x"})");
    write("zarn/zarn.config.json", R"({"input": "nested.zarn", "backend": "go"})");
    auto c = resolve();
    EXPECT_EQ(c.Input, dir_ + "/root.zarn");
    // The nested file says "go". Getting the default shows that the first file found is used alone
    // and the second is not merged into it.
    EXPECT_EQ(c.Backend, "node");
    EXPECT_EQ(c.ConfigDir, dir_);
    EXPECT_EQ(c.BaseUrl, "http://x");
    EXPECT_EQ(c.Out, dir_ + "/generated");
}

TEST_F(ConfigTest, UnreadableRootCandidateIsSkipped) {
    stdfs::create_directories(dir_ + "/zarn.config.json");  // a folder cannot be read as a file
    write("zarn/zarn.config.json", R"({"input": "app.zarn"})");
    // The search moves on to the next candidate instead of stopping with an error.
    EXPECT_EQ(resolve().Input, dir_ + "/zarn/app.zarn");
}

TEST_F(ConfigTest, NoConfigWithInputFlag) {
    auto c = resolve(inputFlag("api.zarn"));
    EXPECT_EQ(c.Input, dir_ + "/api.zarn");
    EXPECT_EQ(c.Backend, "node");
    EXPECT_EQ(c.Frontend, "typescript");
    EXPECT_EQ(c.Out, dir_ + "/generated");
    EXPECT_EQ(c.ConfigDir, dir_);
    // Counted before the loop, because operator[] adds an empty entry for a name that is missing.
    EXPECT_EQ(c.Aliases.size(), 9u);
    for (const char* n : {"models", "modules", "types", "enums", "schemas", "services", "lib", "common", "shared"}) {
        EXPECT_EQ(c.Aliases[n], n);
    }
}

TEST_F(ConfigTest, FlagsAndDefaults) {
    write("zarn.config.json", R"({"input": "a.zarn", "backend": "python", "frontend": "typescript", "out": "o"})");
    // Fields left out of a designated initialiser keep their defaults, so each case sets only the
    // flags it is about. The expected out is relative to the project folder, where this
    // configuration lies.
    struct Case {
        const char* name;
        config::FlagOverrides flags;
        const char* backend;
        const char* frontend;
        const char* out;
    } cases[] = {
        {"file values", {}, "python", "typescript", "o"},
        {"react becomes typescript", {.Frontend = "react", .FrontendSet = true}, "python", "typescript", "o"},
        {"none stays none", {.Frontend = "none", .FrontendSet = true}, "python", "none", "o"},
        {"given but empty backend", {.Backend = "", .BackendSet = true}, "node", "typescript", "o"},
        {"value without the was-given answer is ignored", {.Backend = "go"}, "python", "typescript", "o"},
        {"out flag", {.Out = "elsewhere/x", .OutSet = true}, "python", "typescript", "elsewhere/x"},
        {"empty out flag means the default", {.Out = "", .OutSet = true}, "python", "typescript", "generated"},
    };
    for (const auto& c : cases) {
        // A flag that was given wins over the file even when it is empty, and empty then means the
        // default. An empty backend gives "node" rather than the file's "python", and an empty out
        // gives "generated" rather than "o".
        auto r = resolve(c.flags);
        EXPECT_EQ(r.Backend, c.backend) << c.name;
        EXPECT_EQ(r.Frontend, c.frontend) << c.name;
        EXPECT_EQ(r.Out, dir_ + "/" + c.out) << c.name;
    }
}

TEST_F(ConfigTest, FileAliasesLayOverTheDefaults) {
    write("zarn.config.json", R"({"input": "a.zarn", "aliases": {"models": "contracts/models", "api": "src/api"}})");
    auto c = resolve();
    // Nine defaults, of which "models" is replaced, plus the new "api" make ten.
    EXPECT_EQ(c.Aliases.size(), 10u);
    EXPECT_EQ(c.Aliases["models"], "contracts/models");
    EXPECT_EQ(c.Aliases["api"], "src/api");
    EXPECT_EQ(c.Aliases["modules"], "modules");
}

TEST_F(ConfigTest, KeysAreMatchedExactly) {
    write("zarn.config.json", R"({"Input": "a.zarn", "INPUT": "b.zarn", "backend": "go", "Backend": "rust"})");
    // "Input" and "INPUT" do not count as "input", so the file has none. With the flag supplying
    // one, "backend" is read and "Backend" cannot override it.
    EXPECT_EQ(resolveError(), "no input file (use --input or create zarn/zarn.config.json)");
    auto c = resolve(inputFlag("x.zarn"));
    EXPECT_EQ(c.Backend, "go");
}

TEST_F(ConfigTest, MissingInput) {
    EXPECT_EQ(resolveError(), "no input file (use --input or create zarn/zarn.config.json)");
    // A null value reads as if the key were absent, so the message is the same as with no file at
    // all.
    write("zarn/zarn.config.json", R"({"backend": "node", "input": null})");
    EXPECT_EQ(resolveError(), "no input file (use --input or create zarn/zarn.config.json)");
}

TEST_F(ConfigTest, MalformedFiles) {
    // For a nested value the message names the keys from the outside in, as in "openapi",
    // "servers"[0], "url", so a user can find the place without a line number.
    struct Case {
        const char* text;
        const char* want;  // the message after "parsing zarn/zarn.config.json: "
    } cases[] = {
        {R"({"input": 3})", "\"input\": expected a string, got number"},
        {R"({"input": "a.zarn", "out": ["x"]})", "\"out\": expected a string, got array"},
        {R"({"input": "a.zarn", "baseUrl": true})", "\"baseUrl\": expected a string, got bool"},
        {R"({"input": "a.zarn", "aliases": "models"})", "\"aliases\": expected an object, got string"},
        {R"({"input": "a.zarn", "aliases": {"models": 1}})", "\"aliases\": \"models\": expected a string, got number"},
        {R"([1, 2])", "expected a JSON object, got array"},
        // The system would cut the path at the NUL and read another file.
        {R"({"input": "app.zarn\u0000evil"})", "\"input\": holds a NUL character"},
        {R"({"input": "a.zarn", "out": "gen\u0000/x"})", "\"out\": holds a NUL character"},
        {R"({"input": "a.zarn", "aliases": {"models": "m\u0000"}})", "\"aliases\": \"models\": holds a NUL character"},
        {R"({"input": "a.zarn", "openapi": []})", "\"openapi\": expected an object, got array"},
        {R"({"input": "a.zarn", "openapi": {"title": 1}})", "\"openapi\": \"title\": expected a string, got number"},
        {R"({"input": "a.zarn", "openapi": {"servers": [{}]}})", "\"openapi\": \"servers\"[0]: \"url\" is missing"},
        {R"({"input": "a.zarn", "openapi": {"security": {"Auth": {"type": "magic"}}}})",
         "\"openapi\": \"security\": \"Auth\": \"type\" must be apiKey, http, oauth2 or openIdConnect, got \"magic\""},
        {R"({"input": "a.zarn", "openapi": {"security": {"Auth": {"type": "apiKey", "name": "k"}}}})",
         "\"openapi\": \"security\": \"Auth\": an apiKey scheme needs \"in\": header, query or cookie"},
        {R"({"input": "a.zarn", "openapi": {"security": {"Auth": {"type": "http"}}}})",
         "\"openapi\": \"security\": \"Auth\": an http scheme needs a \"scheme\""},
        {R"({"input": "a.zarn", "openapi": {"serve": 1}})", "\"openapi\": \"serve\": expected a path or false, got number"},
        {R"({"input": "a.zarn", "openapi": {"serve": "docs/{x}"}})",
         "\"openapi\": \"serve\": \"docs/{x}\" is not a plain path beginning with \"/\""},
    };
    for (const auto& c : cases) {
        write("zarn/zarn.config.json", c.text);
        EXPECT_EQ(resolveError(), std::string("parsing zarn/zarn.config.json: ") + c.want) << c.text;
        // With no arguments ResolveInput reads the same file, so it has to reject the same texts
        // in the same words. This holds even where the fault is in a key it does not need, such as
        // "openapi".
        auto in = config::ResolveInput({});
        ASSERT_FALSE(in.ok());
        EXPECT_EQ(in.error().message(), std::string("parsing zarn/zarn.config.json: ") + c.want);
    }

    // Not JSON at all: the reader's own message follows the path.
    write("zarn/zarn.config.json", "{ \"input\": ");
    // Only the start is fixed: rfind with position 0 matches at the very beginning or not at all.
    // The size check then makes sure that something follows the path.
    std::string msg = resolveError();
    EXPECT_EQ(msg.rfind("parsing zarn/zarn.config.json: ", 0), 0u) << msg;
    EXPECT_GT(msg.size(), std::string("parsing zarn/zarn.config.json: ").size());

    // A null document is an empty configuration.
    write("zarn/zarn.config.json", "null");
    EXPECT_EQ(resolveError(), "no input file (use --input or create zarn/zarn.config.json)");
}

TEST_F(ConfigTest, AbsolutePathsStayAsGiven) {
    // None of these paths has to exist. The output is still normalised: "." drops out, "x/.."
    // cancels, and no slash is left at the end.
    write("zarn/zarn.config.json", R"({"input": "/srv/api/app.zarn", "out": "/srv/gen/./x/.."})");
    auto c = resolve();
    EXPECT_EQ(c.Input, "/srv/api/app.zarn");
    EXPECT_EQ(c.Out, "/srv/gen");
    EXPECT_EQ(c.ConfigDir, dir_ + "/zarn");
    EXPECT_EQ(config::ResolveInput({}).value(), "/srv/api/app.zarn");

    // Designated initialisers must follow the order in which the fields are declared, which is why
    // both values come before both Set fields.
    c = resolve({.Input = "/a/b.zarn", .Out = "/tmp/x", .InputSet = true, .OutSet = true});
    EXPECT_EQ(c.Input, "/a/b.zarn");
    EXPECT_EQ(c.Out, "/tmp/x");
    // Relative values keep their base: the configuration's folder, or the
    // current one once --input is given.
    c = resolve({.Out = "out", .OutSet = true});
    EXPECT_EQ(c.Out, dir_ + "/zarn/out");
    c = resolve({.Input = "z.zarn", .Out = "out", .InputSet = true, .OutSet = true});
    EXPECT_EQ(c.Input, dir_ + "/z.zarn");
    EXPECT_EQ(c.Out, dir_ + "/out");
}

TEST_F(ConfigTest, ResolveInput) {
    // ResolveInput words this differently from BuildResolved, whose message names the --input
    // flag.
    const char* kNoInput = "no input file specified and no zarn.config.json found";
    auto in = config::ResolveInput({});
    ASSERT_FALSE(in.ok());
    EXPECT_EQ(in.error().message(), kNoInput);

    write("zarn/zarn.config.json", R"({"backend": "node"})");
    in = config::ResolveInput({});
    ASSERT_FALSE(in.ok());
    // A file without an "input" gives the same answer as no file, although a file was found.
    EXPECT_EQ(in.error().message(), kNoInput);

    write("zarn/zarn.config.json", R"({"input": "./sub/../app.zarn"})");
    // "./sub/../" is resolved away although no sub folder was ever created.
    EXPECT_EQ(config::ResolveInput({}).value(), dir_ + "/zarn/app.zarn");
    // More than one argument falls back to the configuration as well.
    EXPECT_EQ(config::ResolveInput({"a.zarn", "b.zarn"}).value(), dir_ + "/zarn/app.zarn");

    // One argument is used as given, even beside a broken configuration.
    write("zarn/zarn.config.json", "not json");
    // The argument comes back byte for byte, neither made absolute nor cleaned of its double
    // slash. The bad file that fails MalformedFiles raises no error here.
    EXPECT_EQ(config::ResolveInput({"./other//x.zarn"}).value(), "./other//x.zarn");
}

TEST(ConfigHelpers, FrontendAliasAndDefaultAliases) {
    // Only the exact word "react" is translated. Anything else, "React" included, passes through
    // unchanged.
    EXPECT_EQ(config::frontendAlias("react"), "typescript");
    EXPECT_EQ(config::frontendAlias("typescript"), "typescript");
    EXPECT_EQ(config::frontendAlias("React"), "React");
    EXPECT_EQ(config::frontendAlias("none"), "none");
    auto a = config::DefaultAliases();
    a["models"] = "changed";
    EXPECT_EQ(config::DefaultAliases()["models"], "models");  // a fresh map every time
}

}  // namespace
}  // namespace zarn
