// The loader: merge order, each file once (cycles, diamonds), alias and
// whole-folder imports, nested error messages, and a very long import chain.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../temp_dir.h"
#include "contract/loader.h"

namespace zarn {
namespace {

namespace stdfs = std::filesystem;

// Builds a small contract tree on disk for one test. The constructor reads tmp_ to set root_, and
// members are initialised in declaration order, so tmp_ must stay declared before root_.
class TempTree {
public:
    TempTree() : root_(tmp_.path()) {}
    const std::string& root() const { return root_; }
    // Plain joining with no clean-up of "..". Tests compare the result as text with the loader's
    // paths, so rel must already be in its shortest form.
    std::string path(const std::string& rel) const { return root_ + "/" + rel; }
    // Creates parent folders as needed and replaces an existing file. The stream is a temporary
    // that closes at the end of its statement, so the text is on disk before the loader runs.
    void write(const std::string& rel, const std::string& text) const {
        stdfs::path p = path(rel);
        stdfs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }

private:
    testsupport::TempDir tmp_;
    std::string root_;
};

// Keeps order and repeats, so comparing the result checks merge order and also shows a file that
// was merged twice.
template <typename T>
std::vector<std::string> names(const std::vector<T>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.Name);
    return out;
}

using Strings = std::vector<std::string>;

TEST(Loader, MergeOrderSourceFilesAndFileList) {
    TempTree t;
    t.write("app.zarn",
            "import \"models/user.zarn\"\n"
            "import \"modules/users.zarn\"\n"
            "model AppModel { }\n"
            "enum AppEnum { a }\n");
    t.write("models/user.zarn", "import \"../shared.zarn\"\nmodel User { }\nenum Role { a }\n");
    t.write("shared.zarn", "model Shared { }\n");
    t.write("modules/users.zarn", "model UsersModel { }\nmodule Users { }\n");

    auto r = loader::Parse(t.path("app.zarn"), nullptr);
    // Stops the test on failure, since the fixed indexes further down would read past the end of
    // an empty contract.
    ASSERT_TRUE(r.error.ok()) << r.error.error().message();
    EXPECT_EQ(r.contract.ASTVersion, "1.0.0");
    EXPECT_TRUE(r.contract.Imports.empty());
    EXPECT_EQ(names(r.contract.Models), (Strings{"Shared", "User", "UsersModel", "AppModel"}));
    EXPECT_EQ(names(r.contract.Enums), (Strings{"Role", "AppEnum"}));
    EXPECT_EQ(names(r.contract.Modules), (Strings{"Users"}));
    EXPECT_EQ(r.files, (Strings{t.path("app.zarn"), t.path("models/user.zarn"), t.path("shared.zarn"),
                                t.path("modules/users.zarn")}));
    // The import was written "../shared.zarn" inside models, so this also shows that the recorded
    // path has the ".." resolved.
    EXPECT_EQ(r.contract.Models[0].SourceFile, t.path("shared.zarn"));
    EXPECT_EQ(r.contract.Models[3].SourceFile, t.path("app.zarn"));
    EXPECT_EQ(r.contract.Enums[0].SourceFile, t.path("models/user.zarn"));
    EXPECT_EQ(r.contract.Modules[0].SourceFile, t.path("modules/users.zarn"));
}

TEST(Loader, RelativeEntryIsMadeAbsolute) {
    TempTree t;
    t.write("app.zarn", "model A { }\n");
    auto cwd = stdfs::current_path();
    stdfs::current_path(t.root());
    auto r = loader::Parse("./app.zarn", nullptr);
    // The working directory belongs to the whole process. It is restored before the first ASSERT,
    // which could return early and leave later tests in the temporary folder.
    stdfs::current_path(cwd);
    ASSERT_TRUE(r.error.ok()) << r.error.error().message();
    EXPECT_EQ(r.files, (Strings{t.path("app.zarn")}));
    EXPECT_EQ(r.contract.Models[0].SourceFile, t.path("app.zarn"));
}

TEST(Loader, CyclesAndDiamondsLoadEachFileOnce) {
    TempTree t;
    // app -> b -> d, app -> c -> d, and d -> app closes a cycle.
    t.write("app.zarn", "import \"b.zarn\"\nimport \"c.zarn\"\nimport \"b.zarn\"\nmodel App { }\n");
    t.write("b.zarn", "import \"d.zarn\"\nmodel B { }\n");
    t.write("c.zarn", "import \"d.zarn\"\nmodel C { }\n");
    t.write("d.zarn", "import \"app.zarn\"\nmodel D { }\n");
    auto r = loader::Parse(t.path("app.zarn"), nullptr);
    ASSERT_TRUE(r.error.ok()) << r.error.error().message();
    // The walk goes app, b, d. The import of app in d is already under way and is skipped, so D
    // merges first, then B. c finds d done and adds C, the second import of b adds nothing, and
    // App closes the list.
    EXPECT_EQ(names(r.contract.Models), (Strings{"D", "B", "C", "App"}));
    EXPECT_EQ(r.files, (Strings{t.path("app.zarn"), t.path("b.zarn"), t.path("d.zarn"), t.path("c.zarn")}));
}

TEST(Loader, WildcardImports) {
    TempTree t;
    t.write("app.zarn", "import @models/*\nimport @lib/*\nimport @empty/*\n");
    t.write("empty/readme.txt", "no contracts here\n");  // a folder without contracts adds nothing
    t.write("models/b.zarn", "model B { }\n");
    t.write("models/a.zarn", "model A { }\n");
    // The text is not valid contract source, so the load would fail if the folder import picked up
    // files with other extensions.
    t.write("models/notes.txt", "not a contract {\n");
    t.write("models/x/inner.zarn", "model Inner { }\n");
    // A folder whose own name ends in .zarn must be neither read as a file nor searched.
    t.write("models/dir.zarn/y.zarn", "model InDirNamedZarn { }\n");
    t.write("lib/l.zarn", "model L { }\n");  // no alias entry for lib: the folder beside the entry

    loader::AliasMap aliases{{"models", "models"}};
    auto r = loader::Parse(t.path("app.zarn"), &aliases);
    ASSERT_TRUE(r.error.ok()) << r.error.error().message();
    // A comes before B although b.zarn was written first: a folder's files are taken in name
    // order. Inner is absent because subfolders are not entered.
    EXPECT_EQ(names(r.contract.Models), (Strings{"A", "B", "L"}));
    EXPECT_EQ(r.files, (Strings{t.path("app.zarn"), t.path("models/a.zarn"), t.path("models/b.zarn"),
                                t.path("lib/l.zarn")}));
}

// Imports that would silently lose declarations or hang the load fail with
// the folder or file they name.
TEST(Loader, ImportsOnlyExistingFoldersAndRegularFiles) {
    TempTree t;
    t.write("modules/users.zarn", "model U { }\n");
    t.write("app.zarn", "import @modulez/*\n");
    auto r = loader::Parse(t.path("app.zarn"), nullptr);
    ASSERT_FALSE(r.error.ok());
    // The message reads from the outside in: the import as written, the loader's step with the
    // full path, then the failed operation.
    EXPECT_EQ(r.error.error().message(), "import \"@modulez/*\": listing " + t.path("modulez") + ": open " +
                                             t.path("modulez") + ": no such file or directory");

    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // The loader has to check the file's kind before such an open, or this test would hang.
    ASSERT_EQ(::mkfifo(t.path("pipe.zarn").c_str(), 0644), 0);
    t.write("fifo.zarn", "import \"pipe.zarn\"\n");
    r = loader::Parse(t.path("fifo.zarn"), nullptr);
    ASSERT_FALSE(r.error.ok());
    EXPECT_EQ(r.error.error().message(), "import \"pipe.zarn\": reading " + t.path("pipe.zarn") + ": read " +
                                             t.path("pipe.zarn") + ": not a regular file");
    // Reading /dev/zero never reaches an end, so it must be refused by kind rather than by size.
    // As the entry itself it gets no "import" prefix.
    r = loader::Parse("/dev/zero", nullptr);
    ASSERT_FALSE(r.error.ok());
    EXPECT_EQ(r.error.error().message(), "reading /dev/zero: read /dev/zero: not a regular file");
    std::string up;
    // Going up from the root stays at the root, so surplus "../" steps do no harm. The message
    // must repeat the import with all 40 steps but name the cleaned path /dev/zero as the file
    // read.
    for (int i = 0; i < 40; ++i) up += "../";  // enough to climb to the root from any temporary folder
    t.write("dev.zarn", "import \"" + up + "dev/zero\"\n");
    r = loader::Parse(t.path("dev.zarn"), nullptr);
    ASSERT_FALSE(r.error.ok());
    EXPECT_EQ(r.error.error().message(),
              "import \"" + up + "dev/zero\": reading /dev/zero: read /dev/zero: not a regular file");
}

TEST(Loader, AliasesResolveAgainstTheEntryFolder) {
    TempTree t;
    t.write("app.zarn", "import \"sub/a.zarn\"\n");
    t.write("sub/a.zarn", "import @models/m\nimport @common/x\n");
    t.write("models/m.zarn", "model FromEntryFolder { }\n");
    // A decoy: it would be chosen if the alias were resolved from the folder of the importing
    // file, sub, instead of the entry's folder.
    t.write("sub/models/m.zarn", "model FromSubFolder { }\n");
    t.write("common/x.zarn", "model CommonBeside { }\n");
    t.write("lib/shared/x.zarn", "model CommonMapped { }\n");

    // Without a map (validate, ast): @common means the folder "common".
    auto plain = loader::Parse(t.path("app.zarn"), nullptr);
    ASSERT_TRUE(plain.error.ok()) << plain.error.error().message();
    EXPECT_EQ(names(plain.contract.Models), (Strings{"FromEntryFolder", "CommonBeside"}));

    // With the configuration's map (generate): @common goes where the map says.
    loader::AliasMap aliases{{"common", "lib/shared"}};
    // The map has no entry for models, so that alias still falls back to the folder of the same
    // name beside the entry while common is redirected.
    auto mapped = loader::Parse(t.path("app.zarn"), &aliases);
    ASSERT_TRUE(mapped.error.ok()) << mapped.error.error().message();
    EXPECT_EQ(names(mapped.contract.Models), (Strings{"FromEntryFolder", "CommonMapped"}));
}

TEST(Loader, LeadingSlashesAreJoinedNotAbsolute) {
    TempTree t;
    t.write("app.zarn", "import \"/x.zarn\"\nimport @abs/y\n");
    t.write("x.zarn", "model X { }\n");
    t.write("shared/y.zarn", "model Y { }\n");
    // The slash in the map's value is treated like the one in the quoted import: "/shared" means
    // the shared folder below the entry's folder, not one at the root of the disk.
    loader::AliasMap aliases{{"abs", "/shared"}};
    auto r = loader::Parse(t.path("app.zarn"), &aliases);
    ASSERT_TRUE(r.error.ok()) << r.error.error().message();
    EXPECT_EQ(names(r.contract.Models), (Strings{"X", "Y"}));
}

TEST(Loader, Errors) {
    TempTree t;
    const std::string d = t.root();
    t.write("app.zarn", "import \"models/user.zarn\"\n");
    t.write("sub.zarn", "import @models/sub/*\n");
    t.write("dir.zarn", "import \"models\"\n");
    t.write("models/keep.zarn", "model K { }\n");
    // Before is declared in a file that parses well, yet the failure two imports further down must
    // still leave the returned contract without models.
    t.write("nested.zarn", "model Before { }\nimport \"mid.zarn\"\n");
    t.write("mid.zarn", "import \"models/bad.zarn\"\n");
    // The column expected for this line counts from 1: two spaces, "x:", a space, "int" and a
    // space fill columns 1 to 9, so '#' stands at 10.
    t.write("models/bad.zarn", "model Bad {\n  x: int # comment\n}\n");
    t.write("syntax.zarn", "import \"models/broken.zarn\"\n");
    t.write("models/broken.zarn", "model {\n");

    struct Case {
        std::string entry;
        std::string want;
        // Files reached before the failure, in walk order. The one that failed comes last and is
        // listed even when it does not exist.
        Strings files;
        // Cases that fail before lexing, such as a missing file or a folder, leave this out, and
        // the loop then requires that no syntax diagnostic is set.
        std::string syntax = "";  // the located diagnostic of a syntax error, with its column
    } cases[] = {
        {d + "/missing.zarn",
         "reading " + d + "/missing.zarn: open " + d + "/missing.zarn: no such file or directory",
         {d + "/missing.zarn"}},
        {d + "/app.zarn",
         "import \"models/user.zarn\": reading " + d + "/models/user.zarn: open " + d +
             "/models/user.zarn: no such file or directory",
         {d + "/app.zarn", d + "/models/user.zarn"}},
        {d + "/sub.zarn",
         "import \"@models/sub/*.zarn\": reading " + d + "/models/sub/*.zarn: open " + d +
             "/models/sub/*.zarn: no such file or directory",
         {d + "/sub.zarn", d + "/models/sub/*.zarn"}},
        {d + "/dir.zarn",
         "import \"models\": reading " + d + "/models: read " + d + "/models: is a directory",
         {d + "/dir.zarn", d + "/models"}},
        {d + "/nested.zarn",
         "import \"mid.zarn\": import \"models/bad.zarn\": lexing " + d +
             "/models/bad.zarn: line 2: unexpected character '#'",
         {d + "/nested.zarn", d + "/mid.zarn", d + "/models/bad.zarn"},
         "bad.zarn:2: unexpected character '#' @10"},
        {d + "/syntax.zarn",
         "import \"models/broken.zarn\": parsing " + d +
             "/models/broken.zarn: model name: line 1: expected identifier, got \"{\"",
         {d + "/syntax.zarn", d + "/models/broken.zarn"},
         "broken.zarn:1: model name: expected identifier, got \"{\" @7"},
    };
    for (const auto& c : cases) {
        auto r = loader::Parse(c.entry, nullptr);
        ASSERT_FALSE(r.error.ok()) << c.entry;
        EXPECT_EQ(r.error.error().message(), c.want);
        EXPECT_EQ(r.files, c.files) << c.entry;
        EXPECT_TRUE(r.contract.Models.empty()) << c.entry;
        ASSERT_EQ(r.syntax.has_value(), !c.syntax.empty()) << c.entry;
        if (r.syntax) {
            // Text() gives the file's base name, line and message but not the column, so the
            // column is appended here to be compared too. File holds the full path.
            EXPECT_EQ(r.syntax->Text() + " @" + std::to_string(r.syntax->Column), c.syntax);
            EXPECT_EQ(r.syntax->File, r.files.back());
        }
    }
}

// An entry that imports many files, one by one or as a whole folder, has
// them parsed ahead on a second thread. The walk must still merge in its own
// order, list each file once, and report the failure it would meet first,
// also when the helper, working from the other end, meets a later one first.
TEST(Loader, ManyImportsKeepTheWalkOrderAndTheFirstFailure) {
    constexpr int kFiles = 40;
    for (bool wholeFolder : {false, true}) {
        for (bool broken : {false, true}) {
            SCOPED_TRACE(fmt::format("whole folder {}, broken {}", wholeFolder, broken));
            TempTree t;
            std::string app = wholeFolder ? "import @parts/*\n" : "";
            Strings wantModels;
            Strings wantFiles{t.path("app.zarn")};
            for (int i = 0; i < kFiles; ++i) {
                // Two digits make name order equal number order. Without the padding, p10 would
                // sort before p2 and the whole-folder runs would expect a different sequence from
                // the one-by-one runs.
                const std::string name = fmt::format("p{:02}", i);
                if (!wholeFolder) app += fmt::format("import @parts/{}\n", name);
                std::string text;
                if (i % 10 == 3) text += "import \"../shared.zarn\"\n";  // a diamond: loaded once
                text += fmt::format("model M{:02} {{ }}\n", i);
                // Two files are broken: p33 is the one met first from the far end, p07 the one the
                // walk meets first. The result must report p07 whichever was parsed earlier.
                if (broken && (i == 7 || i == 33)) text += "model {\n";
                t.write("parts/" + name + ".zarn", text);
                wantFiles.push_back(t.path("parts/" + name + ".zarn"));
                // Files p03, p13, p23 and p33 import shared.zarn, but only the first of them adds
                // it. It is listed after p03 because the file list runs from importer to import.
                if (i == 3) wantFiles.push_back(t.path("shared.zarn"));
                if (i == 3) wantModels.push_back("Shared");  // imported by p03, so before M03
                wantModels.push_back(fmt::format("M{:02}", i));
            }
            t.write("shared.zarn", "model Shared { }\n");
            t.write("app.zarn", app + "model App { }\n");
            auto r = loader::Parse(t.path("app.zarn"), nullptr);
            if (broken) {
                ASSERT_FALSE(r.error.ok());
                // A single import is reported with .zarn added, although it was written without
                // it; a folder import is reported by its pattern, not by the file that failed.
                const std::string import = wholeFolder ? "@parts/*" : "@parts/p07.zarn";
                EXPECT_EQ(r.error.error().message(),
                          fmt::format("import \"{}\": parsing {}: model name: line 2: expected identifier, got \"{{\"",
                                      import, t.path("parts/p07.zarn")));
                // The list ends at the file that failed: 1 entry file, 4 parts, shared and 4 more
                // parts make 10. Files parsed ahead by the helper but not reached by the walk must
                // not show up.
                wantFiles.resize(10);  // app, p00..p03, shared, p04..p07
                EXPECT_EQ(r.files, wantFiles);
                continue;
            }
            ASSERT_TRUE(r.error.ok()) << r.error.error().message();
            EXPECT_EQ(r.files, wantFiles);
            wantModels.push_back("App");
            EXPECT_EQ(names(r.contract.Models), wantModels);
        }
    }
}

TEST(Loader, RelativeEntryPathAppearsInTheMessage) {
    TempTree t;
    auto cwd = stdfs::current_path();
    stdfs::current_path(t.root());
    auto r = loader::Parse("nope.zarn", nullptr);
    stdfs::current_path(cwd);
    ASSERT_FALSE(r.error.ok());
    // The message keeps the path just as the caller gave it, while the file list holds the
    // absolute one.
    EXPECT_EQ(r.error.error().message(), "reading nope.zarn: open nope.zarn: no such file or directory");
    EXPECT_EQ(r.files, (Strings{t.path("nope.zarn")}));
}

TEST(Loader, VeryLongImportChain) {
    // Each file imports the next; the walk must not grow the call stack.
    constexpr int kFiles = 20000;
    TempTree t;
    for (int i = 0; i < kFiles; ++i) {
        std::string text;
        // The last file, f19999, imports nothing and so ends the chain.
        if (i + 1 < kFiles) text = fmt::format("import \"f{}.zarn\"\n", i + 1);
        text += fmt::format("enum E{} {{ v }}\n", i);
        t.write(fmt::format("f{}.zarn", i), text);
    }
    auto r = loader::Parse(t.path("f0.zarn"), nullptr);
    ASSERT_TRUE(r.error.ok()) << r.error.error().message();
    // The counts are asserted before front() and back() are used, since calling those on an empty
    // vector is undefined.
    ASSERT_EQ(r.files.size(), static_cast<std::size_t>(kFiles));
    ASSERT_EQ(r.contract.Enums.size(), static_cast<std::size_t>(kFiles));
    // Depth first: the deepest file's declarations come first.
    EXPECT_EQ(r.contract.Enums.front().Name, "E19999");
    EXPECT_EQ(r.contract.Enums.back().Name, "E0");
    // Files are listed as they are reached, so the deepest one is last here though its enum is
    // first.
    EXPECT_EQ(r.files.back(), t.path("f19999.zarn"));
}

}  // namespace
}  // namespace zarn

namespace zarn {
namespace {

// The language server's way of loading: open buffers stand in for files
// (one that is gone from disk too), and a file whose text is unchanged is
// not parsed again, while one that changed is.
TEST(Loader, SourcesOverlayTheDiskAndKeepParses) {
    TempTree t;
    t.write("app.zarn", "import \"a.zarn\"\nimport \"b.zarn\"\n");
    t.write("a.zarn", "model A { }\n");
    t.write("b.zarn", "model B { }\n");
    std::map<std::string, std::string> overlay;
    std::map<std::string, loader::Sources::Parsed> cache;
    // Holds pointers to both maps, so the test can change a buffer or a kept parse between loads.
    // The maps must outlive every load that uses them.
    loader::Sources sources{&overlay, &cache};

    auto r = loader::Parse(t.path("app.zarn"), nullptr, &sources);
    ASSERT_TRUE(r.error.ok()) << r.error.error().message();
    EXPECT_EQ(names(r.contract.Models), (Strings{"A", "B"}));
    // One entry per file, the entry file included. The keys are absolute paths, as the lookups
    // further down rely on.
    ASSERT_EQ(cache.size(), 3u);

    // A kept parse is used while the text is the same: marked here so that
    // a parse anew would show.
    cache[t.path("b.zarn")].contract.Models[0].Name = "KeptB";
    // The buffer's text differs from the text a.zarn was last parsed from, so it is parsed again
    // and gives A2. b.zarn is unchanged on disk, so its marked parse must come back as KeptB.
    overlay[t.path("a.zarn")] = "model A2 { }\n";
    r = loader::Parse(t.path("app.zarn"), nullptr, &sources);
    ASSERT_TRUE(r.error.ok());
    EXPECT_EQ(names(r.contract.Models), (Strings{"A2", "KeptB"}));
    EXPECT_EQ(r.contract.Models[1].SourceFile, t.path("b.zarn"));

    // A buffer whose file was deleted still loads; a syntax error in one is
    // located in it.
    stdfs::remove(t.path("a.zarn"));
    r = loader::Parse(t.path("app.zarn"), nullptr, &sources);
    EXPECT_TRUE(r.error.ok());
    overlay[t.path("a.zarn")] = "model {\n";
    r = loader::Parse(t.path("app.zarn"), nullptr, &sources);
    ASSERT_FALSE(r.error.ok());
    ASSERT_TRUE(r.syntax.has_value());
    EXPECT_EQ(r.syntax->Text(), "a.zarn:1: model name: expected identifier, got \"{\"");
    // With the buffer gone too, a.zarn exists nowhere. The load has to fail even though the file
    // was parsed earlier, and as a missing file rather than a syntax error, so no diagnostic is
    // set.
    overlay.erase(t.path("a.zarn"));
    r = loader::Parse(t.path("app.zarn"), nullptr, &sources);
    EXPECT_FALSE(r.error.ok());
    EXPECT_FALSE(r.syntax.has_value());
}

}  // namespace
}  // namespace zarn
