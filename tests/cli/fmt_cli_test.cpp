// zarn fmt on the command line: printing one file, --check for CI, -w
// rewriting in place, the project's files when none are named, and files
// that do not parse.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "run.h"

namespace zarn {
namespace {

using namespace clitest;

constexpr const char* kMessy = "model User {\n    id:uuid\n  name: string // shown\n}\n";
constexpr const char* kTidy = "model User {\n  id:   uuid\n  name: string // shown\n}\n";

TEST(FmtCommand, PrintsChecksAndRewrites) {
    Scratch s;
    spit(s.path() + "/zarn/zarn.config.json", R"({"input": "app.zarn", "backend": "node"})");
    spit(s.path() + "/zarn/app.zarn", "import @models/user\n");
    spit(s.path() + "/zarn/models/user.zarn", kMessy);

    // One file named: its formatted text, the file untouched.
    auto r = run({"fmt", "zarn/models/user.zarn"}, s.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kTidy);
    EXPECT_EQ(slurp(s.path() + "/zarn/models/user.zarn"), kMessy);

    // No file named: the project's files; --check lists what would change.
    r = run({"fmt", "--check"}, s.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "zarn/models/user.zarn\n");
    r = run({"fmt"}, s.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("prints one file; 2 files given"), std::string::npos) << r.err;

    // -w rewrites through a link into its target, keeping the link and the
    // file's permission bits.
    ASSERT_EQ(::chmod((s.path() + "/zarn/models/user.zarn").c_str(), 0600), 0);
    ASSERT_EQ(::rename((s.path() + "/zarn/models/user.zarn").c_str(), (s.path() + "/real.zarn").c_str()), 0);
    ASSERT_EQ(::symlink("../../real.zarn", (s.path() + "/zarn/models/user.zarn").c_str()), 0);
    r = run({"fmt", "-w"}, s.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(s.path() + "/real.zarn"), kTidy);
    struct stat st {};
    ASSERT_EQ(::lstat((s.path() + "/zarn/models/user.zarn").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat((s.path() + "/real.zarn").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    r = run({"fmt", "--check"}, s.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(FmtCommand, AFileThatDoesNotParseIsReportedAndLeftAlone) {
    Scratch s;
    const std::string bad = "model A {\n  x int\n}\n";
    spit(s.path() + "/bad.zarn", bad);
    spit(s.path() + "/ok.zarn", kMessy);
    auto r = run({"fmt", "-w", "bad.zarn", "ok.zarn"}, s.path(), {"FORCE_COLOR="});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: bad.zarn:2: expected \":\", got \"int\"\n");
    EXPECT_EQ(slurp(s.path() + "/bad.zarn"), bad);
    EXPECT_EQ(slurp(s.path() + "/ok.zarn"), kTidy);  // the others are still formatted
}

}  // namespace
}  // namespace zarn
