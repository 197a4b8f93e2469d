// zarn fmt's layout: what it changes, that it keeps every comment and the
// bytes of every literal, that formatting twice changes nothing, and that
// every contract in the repository means the same after formatting.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "contract/ast.h"
#include "contract/loader.h"
#include "format/format.h"
#include "test_support.h"

namespace zarn {
namespace {

using testsupport::TempDir;
namespace stdfs = std::filesystem;

// A source that does not parse is reported here along with the formatter's message. The text is
// returned all the same, so the caller's comparison still runs.
std::string fmt(const std::string& src) {
    auto f = format::Format(src);
    EXPECT_TRUE(f.ok) << src << "\n-> " << f.error.Message;
    return f.text;
}

TEST(ContractFmt, Layout) {
    // want is the exact output. In the first case "nickname?:" is the longest name at 10
    // characters, so types start after 11, and "id:" gets 8 spaces. The default column is measured
    // only over entries that have a default: "Role" and "int" line up with each other, and the
    // longer Map type does not push them out.
    struct Case {
        const char* name;
        const char* src;
        const char* want;
    } cases[] = {
        {"blocks on one line open up; columns align; a default column of its own",
         "model User { description: \"A user\" id:uuid  nickname ? : string role: Role @default( admin ) "
         "tags: List< string > m: Map<string,int>[] age: int @default(-3) }",
         "model User {\n"
         "  description: \"A user\"\n"
         "\n"
         "  id:        uuid\n"
         "  nickname?: string\n"
         "  role:      Role @default(admin)\n"
         "  tags:      List<string>\n"
         "  m:         Map<string, int>[]\n"
         "  age:       int  @default(-3)\n"
         "}\n"},
        {"a blank line ends a run of aligned entries; several become one; none first or last in a block",
         "model A {\n\n  a: int\n  bb: int\n\n\n\n  ccc: int\n  d: int\n\n}\n",
         "model A {\n  a:  int\n  bb: int\n\n  ccc: int\n  d:   int\n}\n"},
        {"one blank line between declarations, imports first in their order, each form kept",
         "model A {}\nimport \"./b.zarn\"\n\n\n\nenum E { x y }\nimport @models/user\nimport models /c\n"
         "module M {\n}",
         "import \"./b.zarn\"\nimport @models/user\nimport @models/c\n\nmodel A {}\n\nenum E {\n  x\n  y\n}\n\n"
         "module M {}\n"},
        {"a module: header entries aligned together, a blank line around each action",
         "module Users { description: \"d\" prefix: /api action List { method: GET path: /u output: User[] "
         "middleware: Auth middleware: Log } action Get { description: \"One\" method: GET path: /u/:id } }",
         "module Users {\n"
         "  description: \"d\"\n"
         "  prefix:      /api\n"
         "\n"
         "  action List {\n"
         "    method:     GET\n"
         "    path:       /u\n"
         "    output:     User[]\n"
         "    middleware: Auth\n"
         "    middleware: Log\n"
         "  }\n"
         "\n"
         "  action Get {\n"
         "    description: \"One\"\n"
         "    method:      GET\n"
         "    path:        /u/:id\n"
         "  }\n"
         "}\n"},
        {"every comment stays: header, leading, trailing, between tokens, in an empty block, at the end",
         "// header\n\n// about A\nmodel A { // opens\n  x: // odd place\n    int // trails\n\n  // last\n}\n"
         "model B {\n  // nothing yet\n}   \n// the end   \n",
         "// header\n\n// about A\nmodel A { // opens\n  // odd place\n  x: int // trails\n\n  // last\n}\n\n"
         "model B {\n  // nothing yet\n}\n// the end\n"},
        {"comments travel with a moved import; the file header stays first",
         "// header\n\nmodel A {}\n\n// the shared models\nimport \"s.zarn\" // all of them\n",
         "// header\n\n// the shared models\nimport \"s.zarn\" // all of them\n\nmodel A {}\n"},
        {"line ends, tabs and trailing blanks are normalised; a final newline is added",
         "model A {\r\n\tx:\tint   \r\n}\r\n\r\n\r\nenum E {\r\n  a\r\n}",
         "model A {\n  x: int\n}\n\nenum E {\n  a\n}\n"},
        {"literals keep their bytes: invalid UTF-8, a comment marker in a string; a string the line ended is closed",
         "model A {\n  description: \"a // b \xff\"\n  x: string @default(\"\xfe\")\n}\n"
         "module M {\n  action A {\n    method: GET\n    path: /p\xff\n    description: \"open\n  }\n}\n",
         "model A {\n  description: \"a // b \xff\"\n\n  x: string @default(\"\xfe\")\n}\n\n"
         "module M {\n  action A {\n    method:      GET\n    path:        /p\xff\n    description: \"open\"\n  }\n}\n"},
        {"what followed a string the line ended stays out of it",
         "model A {\n  x: string @default(\"50% off\n)\n}\n", "model A {\n  x: string @default(\"50% off\")\n}\n"},
        {"a file of comments only, and an empty file", "\n\n// just this\n\n\n// and this\n",
         "// just this\n\n// and this\n"},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string once = fmt(c.src);
        EXPECT_EQ(once, c.want);
        // The output has to be a fixed point. A rule that moved a comment or a blank line a little
        // further on each run would pass the first check and fail this one.
        EXPECT_EQ(fmt(once), once);
    }
}

TEST(ContractFmt, AFileThatDoesNotParseIsNotFormatted) {
    auto f = format::Format("model A {\n  x: int\n  y\n}\n");
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.error.Line, 4);
    EXPECT_EQ(f.error.Message, "expected \":\", got \"}\"");
    f = format::Format("model A {\n  x: int # no\n}\n");
    EXPECT_FALSE(f.ok);
    // A character that can start no token is reported on its own line.
    EXPECT_EQ(f.error.Line, 2);
    EXPECT_EQ(f.error.Message, "unexpected character '#'");
}

// Every contract in the repository: formatting is idempotent, and the
// whole project formatted loads to the same contract.
TEST(ContractFmt, EveryFixtureMeansTheSameAndIsAFixedPoint) {
    // The path comes from a macro set by the build, so the test reads the source tree and not the
    // folder it runs in.
    const stdfs::path root(ZARN_SOURCE_DIR);
    std::vector<stdfs::path> projects;
    // A fixture folder without zarn/app.zarn is passed over in silence, which is why the number
    // found is checked below.
    for (const auto& e : stdfs::directory_iterator(root / "tests/fixtures"))
        if (stdfs::exists(e.path() / "zarn/app.zarn")) projects.push_back(e.path() / "zarn");
    projects.push_back(root / "src/cli/scaffold/zarn");
    projects.push_back(root / "tests/conformance/contract");
    // Guards against a loop that passes because it found nothing. Two projects are added
    // unconditionally, so at least nine fixtures have to turn up.
    ASSERT_GT(projects.size(), 10u);
    for (const auto& project : projects) {
        SCOPED_TRACE(project.string());
        // The formatted text is written back over the files, so each project is worked on as a
        // copy. The whole tree is copied, because a contract may import files from its subfolders.
        TempDir tmp;
        const stdfs::path copy = stdfs::path(tmp.path()) / "zarn";
        stdfs::copy(project, copy, stdfs::copy_options::recursive);
        stdfs::path entry = copy / "app.zarn";
        // A project without app.zarn is entered through the .zarn file at its top level. It should
        // have just one there: with several the last one visited is taken, and the order of a
        // directory listing is unspecified.
        if (!stdfs::exists(entry)) {
            for (const auto& e : stdfs::directory_iterator(copy))
                if (e.path().extension() == ".zarn") entry = e.path();
        }
        // Has to be loaded before the loop below rewrites the files, or both sides of the final
        // comparison would come from formatted text.
        auto before = loader::Parse(entry.string(), nullptr);
        ASSERT_TRUE(before.error.ok()) << before.error.error().message();
        // Covers every .zarn file in the copy, including any the entry does not import. For those
        // the fixed-point check is the only one, since they take no part in the loaded contract.
        for (const auto& e : stdfs::recursive_directory_iterator(copy)) {
            if (e.path().extension() != ".zarn") continue;
            // The file is read completely before the stream further down opens it, since opening
            // for writing empties it.
            std::string once = fmt(testsupport::readText(e.path()));
            EXPECT_EQ(fmt(once), once) << e.path();
            std::ofstream(e.path(), std::ios::binary) << once;
        }
        // Loaded through the same path as before, so a difference can come only from the rewritten
        // text, not from where the files lie.
        auto after = loader::Parse(entry.string(), nullptr);
        ASSERT_TRUE(after.error.ok()) << after.error.error().message();
        // Compares all that the JSON form of a contract holds. Layout is not part of the meaning
        // tested here; the Layout test covers it.
        EXPECT_EQ(ast::toJSON(after.contract), ast::toJSON(before.contract));
    }
}

}  // namespace
}  // namespace zarn
