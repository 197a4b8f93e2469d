// The incremental-generation cache: what a damaged file reads as, the exact
// saved text, and change detection by modification time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../temp_dir.h"
#include "config/cache.h"

namespace zarn {
namespace {

namespace stdfs = std::filesystem;

// Each test gets its own object of this fixture, and so its own temporary folder. dir_ plays the
// folder that cache::Load and cache::Save work in, so a cache file written by one test is not
// there for the next.
class CacheTest : public ::testing::Test {
protected:
    // The unnamed stream is destroyed at the end of its statement, which flushes and closes the
    // file. The caller can therefore load the file or take its modification time as soon as the
    // path comes back. Binary mode keeps the bytes exact.
    std::string write(const std::string& name, const std::string& text) {
        std::string p = dir_ + "/" + name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Moves the time relative to what the file has now, so a test needs no sleep and does not
    // depend on how finely the file system stores times.
    static void shiftMTime(const std::string& p, std::chrono::seconds by) {
        stdfs::last_write_time(p, stdfs::last_write_time(p) + by);
    }

    testsupport::TempDir tmp_;
    // Initialised from tmp_, so it has to stay declared after it: members are initialised in
    // declaration order.
    std::string dir_ = tmp_.path();
};

TEST_F(CacheTest, LoadTreatsDamageAsEmpty) {
    // entries is the number of file times that survive loading. An unknown key such as "other"
    // does no harm, while a string or a fraction in place of a time leaves nothing.
    struct Case {
        const char* text;
        std::size_t entries;
    } cases[] = {
        {"null", 0},
        {"[1, 2]", 0},
        {"not json", 0},
        {"{}", 0},
        {R"({"fileMTimes": null})", 0},
        {R"({"fileMTimes": []})", 0},
        {R"({"fileMTimes": {"a": "x"}})", 0},
        {R"({"fileMTimes": {"a": 1.5}})", 0},
        {R"({"fileMTimes": {"a": 1, "b": 2}, "other": true})", 2},
    };
    for (const auto& c : cases) {
        // The stream truncates by default, so each case replaces the text of the one before.
        write(cache::kFileName, c.text);
        EXPECT_EQ(cache::Load(dir_).FileMTimes.size(), c.entries) << c.text;
    }
    EXPECT_TRUE(cache::Load(dir_ + "/missing").FileMTimes.empty());
}

TEST_F(CacheTest, SavedText) {
    cache::Cache c = cache::newCache();
    ASSERT_TRUE(cache::Save(c, dir_).ok());
    // The saved text has no newline after the last brace, and an empty map stays on one line.
    EXPECT_EQ(read(cache::kFileName), "{\n  \"fileMTimes\": {}\n}");
    EXPECT_TRUE(cache::Load(dir_).FileMTimes.empty());

    // This value lies above 2^53, so a detour through a double would change its last digits. The
    // exact text and the reload below both catch that.
    c.FileMTimes["/p/b.zarn"] = 1700000000123456789;
    c.FileMTimes["/p/a<&>.zarn"] = -5;
    c.FileMTimes["/p/B.zarn"] = 0;
    ASSERT_TRUE(cache::Save(c, dir_).ok());
    EXPECT_EQ(read(cache::kFileName),
              "{\n"
              "  \"fileMTimes\": {\n"
              "    \"/p/B.zarn\": 0,\n"
              "    \"/p/a\\u003c\\u0026\\u003e.zarn\": -5,\n"
              "    \"/p/b.zarn\": 1700000000123456789\n"
              "  }\n"
              "}");
    EXPECT_EQ(cache::Load(dir_).FileMTimes, c.FileMTimes);
    // The comparison is exact (0644), so an extra permission bit fails as well as a missing one.
    EXPECT_EQ(stdfs::status(dir_ + "/" + cache::kFileName).permissions() & stdfs::perms::all,
              stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read |
                  stdfs::perms::others_read);
}

TEST_F(CacheTest, SaveFailureIsReported) {
    // A regular file stands where the folder should be. Nothing can be created beneath it,
    // whatever rights the test runs with.
    std::string file = write("plain-file", "x");
    EXPECT_FALSE(cache::Save(cache::newCache(), file).ok());
}

TEST_F(CacheTest, ChangeDetection) {
    std::string a = write("a.zarn", "model A { }");
    std::string b = write("b.zarn", "model B { }");
    std::string gone = dir_ + "/gone.zarn";
    // Gives nanoseconds since the Unix epoch. file_clock may count from another epoch, hence
    // to_sys. The number has to equal the one ChangedFiles works out for the same file, or a and b
    // would be reported below although nothing touched them.
    auto mtime = [](const std::string& p) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::file_clock::to_sys(stdfs::last_write_time(p)).time_since_epoch())
            .count();
    };

    cache::Cache c = cache::newCache();
    EXPECT_EQ(cache::ChangedFiles(c, {a}), (std::vector<std::string>{a}));  // unknown to the cache
    c.FileMTimes[a] = mtime(a);
    c.FileMTimes[b] = mtime(b);
    ASSERT_TRUE(cache::Save(c, dir_).ok());

    cache::Cache loaded = cache::Load(dir_);
    // a and b still have their recorded times. gone has neither an entry nor a file, and that is
    // no error: it is listed as changed.
    EXPECT_EQ(cache::ChangedFiles(loaded, {b, gone, a}), (std::vector<std::string>{gone}));

    shiftMTime(a, std::chrono::seconds(5));  // touched, content unchanged
    shiftMTime(b, std::chrono::seconds(-5));  // an older time counts as well
    // loaded still holds the times from before the shifts, so all three differ. The result follows
    // the order of the list passed in, not the order of the map.
    EXPECT_EQ(cache::ChangedFiles(loaded, {gone, b, a}), (std::vector<std::string>{gone, b, a}));
    stdfs::remove(b);  // a deleted file is a change
    // Recording the shifted time makes a count as unchanged again. b still has its entry, so it is
    // reported only because the file is gone.
    loaded.FileMTimes[a] = mtime(a);
    EXPECT_EQ(cache::ChangedFiles(loaded, {a, b}), (std::vector<std::string>{b}));
}


// The run record reads back as written, through the quick reader for plain
// text and through the general parser for text that needs decoding; a
// damaged record is dropped whole while the file times stay.
TEST_F(CacheTest, RunRecord) {
    for (const std::string path : {"/p/app.zarn", "/p/caf\u00e9 <&>.zarn"}) {
        SCOPED_TRACE(path);
        cache::Cache c = cache::newCache();
        c.FileMTimes[path] = -1700000000123456789;
        c.GeneratedFor = {"node", "typescript", "/p/out", "v1", "0123abcd"};
        c.LoadOrder = {path};
        c.Modules = {"Users", "Auth"};
        c.FolderMTimes["/p/models"] = 42;
        // Outputs are grouped by folder, with "" for names that have none. Each list is sorted and
        // holds a name once, although types/b.ts is given twice.
        cache::AddOutputs(c, {"types/b.ts", "README.md", "types/a.ts", "types/b.ts"});
        c.OutputMTimes[".zarn-manifest.json"] = 7;
        EXPECT_EQ(c.OutputFiles, (std::map<std::string, std::vector<std::string>>{
                                     {"", {"README.md"}}, {"types", {"a.ts", "b.ts"}}}));
        ASSERT_TRUE(cache::Save(c, dir_).ok());
        cache::Cache back = cache::Load(dir_);
        EXPECT_TRUE(back.HasRunRecord());
        // Comparing the serialised texts checks every field that Serialize writes in one go. A
        // field it left out would go unnoticed here.
        EXPECT_EQ(cache::Serialize(back), cache::Serialize(c));
    }

    // Names a later run adds merge into the recorded ones (a list that is
    // not in order is sorted whole).
    {
        cache::Cache c = cache::newCache();
        cache::AddOutputs(c, {"types/b.ts", "README.md", "types/a.ts"});
        // Set directly and out of order, so adding x/c has to sort the old names too: b, a and c
        // become a, b, c.
        c.OutputFiles["x"] = {"b", "a"};
        cache::AddOutputs(c, {"types/0.ts", "z.md", "types/c.ts", "types/a.ts", "README.md", "x/c"});
        EXPECT_EQ(c.OutputFiles, (std::map<std::string, std::vector<std::string>>{
                                     {"", {"README.md", "z.md"}},
                                     {"types", {"0.ts", "a.ts", "b.ts", "c.ts"}},
                                     {"x", {"a", "b", "c"}}}));
    }

    // files counts the file times left and record is what HasRunRecord answers. One bad element,
    // such as the 1 in "modules", or an unsorted "outputFiles" list costs the record but not the
    // times. Text after the closing brace costs both. A null time merely loses its own entry, and
    // 2^64 - 1 still counts as one.
    struct Case {
        const char* text;
        std::size_t files;
        bool record;
    } cases[] = {
        {R"({"fileMTimes":{"/a":1},"generatedFor":{"config":"x"},"loadOrder":["/a"],"modules":[]})", 1, true},
        {R"({"fileMTimes":{"/a":1},"generatedFor":{"config":"x"},"loadOrder":["/a"],"modules":["A",1]})", 1, false},
        {R"({"fileMTimes":{"/a":1},"generatedFor":{"config":"x"},"loadOrder":["/a"],"outputFiles":{"":["b","a"]}})", 1,
         false},
        {R"({"fileMTimes":{"/a":1},"generatedFor":{"config":"x"},"loadOrder":["/a"],"folderMTimes":{"/m":1.5}})", 1,
         false},
        {R"({"fileMTimes":{"/a":1},"generatedFor":{"backend":"node"},"loadOrder":["/a"]})", 1, false},
        {R"({"fileMTimes":{"/a":1,"/b":null},"generatedFor":{"config":"x"},"loadOrder":["/a"],"other":[]})", 1, true},
        {R"({"fileMTimes":{"/a":18446744073709551615},"generatedFor":{"config":"x"},"loadOrder":["/a"]})", 1, true},
        {R"({"fileMTimes":{"/a":1},"generatedFor":{"config":"x"},"loadOrder":["/a"]} x)", 0, false},
    };
    for (const auto& c : cases) {
        write(cache::kFileName, c.text);
        cache::Cache back = cache::Load(dir_);
        EXPECT_EQ(back.FileMTimes.size(), c.files) << c.text;
        EXPECT_EQ(back.HasRunRecord(), c.record) << c.text;
        if (!c.record) {
            // These have to be empty even where the text held a good "loadOrder", so that no half
            // of a record is ever used.
            EXPECT_TRUE(back.LoadOrder.empty() && back.Modules.empty() && back.GeneratedFor.Config.empty()) << c.text;
        }
    }
}

}  // namespace
}  // namespace zarn
