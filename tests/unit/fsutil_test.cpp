#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "../temp_dir.h"
#include "support/fsutil.h"

namespace zarn {
namespace {

namespace stdfs = std::filesystem;

class FsTest : public ::testing::Test {
protected:
    std::string at(const std::string& rel) const { return (dir_ / rel).string(); }

    testsupport::TempDir tmp_;
    stdfs::path dir_ = tmp_.path();
};

TEST_F(FsTest, WriteFileCreatesFoldersAndLeavesNoTemporaryFiles) {
    ASSERT_TRUE(fs::writeFile(at("a/b/c.txt"), "one").ok());
    ASSERT_TRUE(fs::writeFile(at("a/b/c.txt"), "two").ok());
    EXPECT_EQ(*fs::readFile(at("a/b/c.txt")), "two");
    struct stat st {};
    ASSERT_EQ(::stat(at("a/b/c.txt").c_str(), &st), 0);
    // The mask drops the file-type bits of st_mode and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    auto entries = fs::listDir(at("a/b"));
    ASSERT_TRUE(entries.ok());
    ASSERT_EQ(entries->size(), 1u);  // the temporary file was renamed away
}

// A tree looks each name up in the folder it opened, never through a link:
// a folder swapped for a link after it was opened is still the folder it
// was, and one that is a link when first opened is refused.
TEST_F(FsTest, TreeNeverGoesThroughALinkSwappedIn) {
    stdfs::create_directories(at("out/a/b"));
    stdfs::create_directories(at("other/b"));
    auto tree = fs::Tree::open(at("out"), false);
    ASSERT_TRUE(tree.ok());
    auto place = tree->place("a/b/x.ts", false);
    ASSERT_TRUE(place.ok());
    stdfs::rename(at("out/a"), at("moved"));
    stdfs::create_directory_symlink(at("other"), at("out/a"));
    ASSERT_TRUE(fs::replaceFileAt(place->dir, place->name.c_str(), "x", "x.ts").ok());
    EXPECT_EQ(*fs::readFile(at("moved/b/x.ts")), "x");
    EXPECT_TRUE(stdfs::is_empty(at("other/b")));

    auto fresh = fs::Tree::open(at("out"), false);
    ASSERT_TRUE(fresh.ok());
    int err = 0;
    EXPECT_EQ(fresh->folder("a/b", true, err), -1);
    EXPECT_EQ(err, ELOOP);
    auto refused = fresh->place("a/b/x.ts", true);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(),
              at("out/a") + " is a symbolic link; zarn writes only inside the output folder " + at("out"));
    EXPECT_TRUE(stdfs::is_empty(at("other/b")));
}

// A buffer read into again holds exactly the second file.
TEST_F(FsTest, ReadIntoReusedBuffer) {
    ASSERT_TRUE(fs::writeFile(at("long.txt"), std::string(5000, 'x')).ok());
    ASSERT_TRUE(fs::writeFile(at("short.txt"), "ab").ok());
    std::string buf;
    ASSERT_TRUE(fs::readRegularFile(at("long.txt"), buf).ok());
    EXPECT_EQ(buf.size(), 5000u);
    ASSERT_TRUE(fs::readRegularFile(at("short.txt"), buf).ok());
    EXPECT_EQ(buf, "ab");
    auto err = fs::readRegularFile(at("missing.txt"), buf);
    ASSERT_FALSE(err.ok());
    EXPECT_EQ(err.error().message(), "open " + at("missing.txt") + ": no such file or directory");
    // A cap refuses a longer file, however it is reached; up to it reads.
    ASSERT_TRUE(fs::readRegularFile(at("long.txt"), buf, 5000).ok());
    err = fs::readRegularFile(at("long.txt"), buf, 4999);
    ASSERT_FALSE(err.ok());
    EXPECT_EQ(err.error().message(), "read " + at("long.txt") + ": larger than 4999 bytes");
    EXPECT_TRUE(buf.empty());
}

// Temporary files are named by a pattern only zarn uses, and only names of
// that pattern are taken for one.
TEST(FsPaths, TemporaryFileNames) {
    EXPECT_EQ(fs::TempName("users.ts", 4242, 7), ".users.ts.zarn-tmp-4242-7");
    EXPECT_TRUE(fs::IsTempName(fs::TempName(".zarn-manifest.json", 1, 0)));
    for (const char* other : {"users.ts", ".users.ts.tmp4242-7", "users.ts.zarn-tmp-1-2", ".users.ts.zarn-tmp-1",
                              ".users.ts.zarn-tmp-1-", ".users.ts.zarn-tmp--2", ".users.ts.zarn-tmp-1-2x", ".zarn-tmp-1-2",
                              ". .zarn-tmp-a-2"})
        EXPECT_FALSE(fs::IsTempName(other)) << other;
}

TEST(FsPaths, CleanJoinBaseDir) {
    EXPECT_EQ(fs::clean("a//b/./c/../d/"), "a/b/d");
    // Above the root there is nothing to climb to, so ".." is dropped there. In a relative path a
    // leading ".." must stay, as the folder it starts from is unknown.
    EXPECT_EQ(fs::clean("/../x"), "/x");
    EXPECT_EQ(fs::clean("../../x"), "../../x");
    EXPECT_EQ(fs::clean(""), ".");
    // Paths that are already clean come back as they are; near misses do not.
    for (const auto& [in, want] : std::vector<std::pair<std::string, std::string>>{
             {"/", "/"}, {"a", "a"}, {"/a/b.ts", "/a/b.ts"}, {".a/..b/c.", ".a/..b/c."}, {"a/.", "a"},
             {"./a", "a"}, {"a/..", "."}, {"..", ".."}, {"/a/", "/a"}, {"//a", "/a"}, {".", "."}, {"/..", "/"}})
        EXPECT_EQ(fs::clean(in), want) << in;
    EXPECT_EQ(fs::join("a", "b/c"), "a/b/c");
    EXPECT_EQ(fs::join("/", "b"), "/b");
    EXPECT_EQ(fs::join("a/", "./b"), "a/b");
    EXPECT_EQ(fs::join("/base", "/abs/path"), "/base/abs/path");  // never taken as absolute
    EXPECT_EQ(fs::join("/base", "../up"), "/up");
    EXPECT_EQ(fs::base("/a/b.zarn"), "b.zarn");
    EXPECT_EQ(fs::dir("/a/b.zarn"), "/a");
    EXPECT_EQ(fs::dir("b.zarn"), ".");
    // Only the last path element counts, so the dot in the folder name dir.x gives no extension.
    EXPECT_EQ(fs::ext("dir.x/notes"), "");
    EXPECT_EQ(fs::ext("a.b.zarn"), ".zarn");
}

// Paths already clean come back as they are; every other shape goes through
// the element walk, whose answers these pin.
TEST(FsPaths, CleanCases) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {"/", "/"},           {".", "."},           {"..", ".."},           {"a", "a"},
        {"/a/b", "/a/b"},     {"a/b/", "a/b"},      {"//", "/"},            {"/./", "/"},
        {"./a", "a"},         {"a/.", "a"},         {"a/..", "."},          {"/a/..", "/"},
        {"/a/../..", "/"},    {"a/../..", ".."},    {"../a/..", ".."},      {"../../a/../b", "../../b"},
        {"a/b/../../c", "c"}, {"/ab/cd/../e", "/ab/e"}, {"...", "..."},      {"a/.../b", "a/.../b"},
        {".a/b..", ".a/b.."}, {"a//b", "a/b"},      {"/../a/./b/", "/a/b"}, {"..//x/", "../x"},
    };
    for (const auto& c : cases) EXPECT_EQ(fs::clean(c.in), c.want) << c.in;
    EXPECT_EQ(fs::join("a", "b/"), "a/b");
    EXPECT_EQ(fs::join("/x/y", "../../.."), "/");
    EXPECT_EQ(fs::dir("/a"), "/");
    EXPECT_EQ(fs::dir("//a"), "/");
    // dir cuts after the last slash and cleans what is left: "a/" stays whole and gives "a", while
    // "a/../b/c" is cut to "a/../b/" and then cleaned to "b".
    EXPECT_EQ(fs::dir("a/"), "a");
    EXPECT_EQ(fs::dir("a/../b/c"), "b");
}

}  // namespace
}  // namespace zarn
