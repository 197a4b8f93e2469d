// The pieces every emitter stands on: the output sink's path rule, the path
// template, the scalar table and the type-ownership plan.
#include <gtest/gtest.h>

#include "contract/scalars.h"
#include "emitter/naming.h"
#include "emitter/path_template.h"
#include "emitter/text.h"
#include "emitter/sink.h"
#include "emitter/staged.h"
#include "emitter/type_plan.h"
#include "test_support.h"

namespace zarn {
namespace {

using testsupport::action;
using testsupport::field;
using testsupport::model;
using testsupport::module;

// A path must be relative, with no segment that is empty, "." or "..". Dots within a name are
// fine, as in "c..d", and a trailing slash fails because it leaves an empty last segment.
TEST(OutputSink, PathRule) {
    const struct {
        const char* path;
        bool ok;
    } cases[] = {
        {"types/users.ts", true}, {"a.b/c..d", true}, {"", false},         {"/etc/passwd", false},
        {"../x", false},          {"a/../b", false},  {"a//b", false},     {"a/./b", false},
        {"a/", false},            {".", false},       {"types/..", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(emitter::CheckOutputPath(c.path).ok(), c.ok);
    }
    // The explicit length carries the NUL into the check; a plain C string would end after "a".
    EXPECT_FALSE(emitter::CheckOutputPath(std::string_view("a\0b", 3)).ok());
}

TEST(OutputSink, MemoryKeepsOrderAndRefusesASecondWriteToOnePath) {
    emitter::MemorySink sink;
    ASSERT_TRUE(sink.Write("b.txt", "1").ok());
    ASSERT_TRUE(sink.WriteIfAbsent("a/__init__.py", "2").ok());
    // The second write fails without touching the first: the list still has two files and "b.txt"
    // still holds "1".
    auto st = sink.Write("b.txt", "3");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), "two generated files would be written to \"b.txt\"");
    ASSERT_EQ(sink.Files().size(), 2u);
    EXPECT_EQ(sink.Files()[0].Path, "b.txt");
    // The sink records how each file was written, so WriteIfAbsent remains distinguishable from
    // Write afterwards.
    EXPECT_EQ(sink.Files()[1].Mode, emitter::WriteMode::IfAbsent);
    EXPECT_EQ(*sink.Find("b.txt"), "1");
}

// Writes are recorded first and reach the real sink only in Replay, which stops at the first
// failure. Here the fourth write clashes, so the three before it arrive and "routes/later.ts" does
// not.
TEST(OutputSink, StagedFilesReachTheSinkInOrderWithTheirStepsErrors) {
    emitter::StagedSink staged;
    // The lambda holds a reference to staged, which is declared first and so outlives aside.
    emitter::Aside aside([&] {
        staged.Step("types");
        (void)staged.Write("types/a.ts", "a").ok();
        (void)staged.WriteIfAbsent("types/marker.ts", "m").ok();
        // A step labels the writes after it. The error for "types/A.ts" therefore starts with
        // "routes for Users", although the file it clashes with came from the "types" step.
        staged.Step("routes", "Users");
        (void)staged.Write("routes/users.ts", "u").ok();
        (void)staged.Write("types/A.ts", "clash").ok();  // one file with types/a.ts on some systems
        (void)staged.Write("routes/later.ts", "never").ok();
    });
    // Joining before Replay ensures that the recording is complete when it is read.
    aside.Join();
    emitter::MemorySink sink;
    auto st = staged.Replay(sink);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(),
              "routes for Users: two generated files would be written to \"types/a.ts\" and \"types/A.ts\", one file "
              "on case-insensitive file systems");
    ASSERT_EQ(sink.Files().size(), 3u);  // what a serial render had written when it stopped
    EXPECT_EQ(sink.Files()[1].Mode, emitter::WriteMode::IfAbsent);
    EXPECT_EQ(sink.Files()[2].Path, "routes/users.ts");
    // Collision names the path that was refused, in its own spelling, not the earlier file it met.
    EXPECT_EQ(sink.Collision(), "types/A.ts");
}

// A parameter is a colon followed by a name that does not start with a digit; any other colon is
// plain text. In "/t/::id" the first colon has no name after it and stays, while the second starts
// "id", giving "/t/:{id}".
TEST(PathTemplate, Renderings) {
    const struct {
        const char* path;
        const char* braces;
        std::vector<std::string> params;
    } cases[] = {
        {"/users/:id", "/users/{id}", {"id"}},
        {"/a/:x/b/:y_2", "/a/{x}/b/{y_2}", {"x", "y_2"}},
        {":lead/x", "{lead}/x", {"lead"}},
        {"/a:", "/a:", {}},       // a colon without a name is text
        {"/x/:", "/x/:", {}},
        {"/:1", "/:1", {}},
        {"/t/::id", "/t/:{id}", {"id"}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        emitter::PathTemplate t(c.path);
        EXPECT_EQ(t.Render("{", "}"), c.braces);
        EXPECT_EQ(t.Params(), c.params);
        std::vector<std::string> seen;
        // The free function must report the same names in the same order as the template. The
        // views are copied into strings so the list does not rely on their lifetime.
        emitter::ForEachParam(c.path, [&](std::string_view p) { seen.emplace_back(p); });
        EXPECT_EQ(seen, c.params);
    }
    emitter::PathTemplate t("/u/:id/x");
    // A callable receives the bare name without its colon and returns the whole replacement.
    EXPECT_EQ(t.Render([](std::string_view n) { return "<" + std::string(n) + ":int>"; }), "/u/<id:int>/x");
}

// Letters beyond ASCII are lowered too, and an invalid byte passes through unchanged. The literals
// are split after \xFF because the following E and f would otherwise be read as more hex digits.
TEST(Text, UnicodeLower) {
    const std::pair<const char*, const char*> cases[] = {
        {"UserProfiles", "userprofiles"}, {"ÄRZTE", "ärzte"}, {"AbÇD\xFF" "Ef", "abçd\xFF" "ef"}, {"", ""},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(emitter::UnicodeLower(in), want) << in;
        // The uppercase X shows that appending neither replaces nor lowers what the string already
        // held.
        std::string out = "X";
        emitter::AppendUnicodeLower(out, in);
        EXPECT_EQ(out, std::string("X") + want) << in;
    }
}

// The constructor takes its spellings by position, in the order of the names array below. Swapping
// two arguments would compile, since all are strings, and only these comparisons would catch it.
TEST(Scalars, TableSpellsEveryScalarAndNothingElse) {
    constexpr ast::ScalarTable table("S", "I", "F", "B", "D", "DT", "U");
    static_assert(table[ast::Scalar::DateTime] == "DT");
    const char* names[] = {"string", "int", "float", "bool", "date", "datetime", "uuid"};
    const char* want[] = {"S", "I", "F", "B", "D", "DT", "U"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(table.Find(names[i]), want[i]) << names[i];
        EXPECT_TRUE(ast::IsScalar(names[i])) << names[i];
    }
    // Matching is exact: case, a longer word and a trailing space each make the lookup fail.
    for (const char* other : {"String", "Int", "integer", "time", "", "User", "uuid "}) {
        EXPECT_FALSE(table.Find(other).has_value()) << other;
        EXPECT_FALSE(ast::IsScalar(other)) << other;
    }
}

TEST(TypePlan, FirstModuleThatUsesATypeOwnsIt) {
    ast::AST c;
    ast::Enum role;
    role.Name = "Role";
    c.Enums = {role};
    // The plan refers to models by position: Address is 0, User is 1 and Unused is 2.
    c.Models = {model("Address", {field("city", "string")}),
                model("User", {field("role", "Role"), field("home", "Address")}), model("Unused", {})};
    auto get = action("get", "GET", "/u");
    get.Output = "User";
    auto where = action("where", "GET", "/w");
    where.Output = "Address";
    auto roles = action("roles", "GET", "/r");
    roles.Output = "Role";
    // Module order decides ownership. Places comes first and owns Address; Users owns User and,
    // through its role field, Role, but borrows Address from module 0; Roles borrows Role from
    // module 1.
    c.Modules = {module("Places", "", {where}), module("Users", "", {get}), module("Roles", "", {roles})};

    const emitter::ContractIndex index(c);
    const emitter::TypePlan plan(index);
    EXPECT_EQ(plan.Of(0).models, (std::vector<std::size_t>{0}));
    EXPECT_TRUE(plan.Of(0).borrowed.empty());
    EXPECT_EQ(plan.Of(1).enums, (std::vector<std::size_t>{0}));
    EXPECT_EQ(plan.Of(1).models, (std::vector<std::size_t>{1}));
    ASSERT_EQ(plan.Of(1).borrowed.size(), 1u);
    EXPECT_EQ(plan.Of(1).borrowed[0].owner, 0u);
    EXPECT_FALSE(plan.Of(1).borrowed[0].isEnum);
    ASSERT_EQ(plan.Of(2).borrowed.size(), 1u);  // an enum named only as an output
    EXPECT_TRUE(plan.Of(2).borrowed[0].isEnum);
    EXPECT_EQ(plan.Of(2).borrowed[0].owner, 1u);
    // No module reaches Unused, so it has no owner and npos stands for that.
    EXPECT_EQ(plan.ModelOwner(2), emitter::ContractIndex::npos);
}

}  // namespace
}  // namespace zarn

namespace zarn {
namespace {

// The one clash policy: the first claimant keeps its spelling, later ones
// are numbered from 2, reserved names are never given out, and each fold
// decides which spellings meet.
TEST(NameClaims, FirstKeepsLaterAreNumberedByTheFold) {
    using emitter::NameClaims;
    NameClaims plain;
    plain.Reserve("class");
    EXPECT_EQ(plain.Claim("class"), "class2");
    EXPECT_EQ(plain.Claim("Item"), "Item");
    EXPECT_EQ(plain.Claim("Item"), "Item2");
    EXPECT_EQ(plain.Claim("item"), "item");  // another identifier
    // The number is added to the full name asked for, so "Item2", already given out, becomes
    // "Item22". The next "Item" then skips the taken 2 and gets 3.
    EXPECT_EQ(plain.Claim("Item2"), "Item22");
    EXPECT_EQ(plain.Claim("Item"), "Item3");

    NameClaims ascii(NameClaims::Fold::AsciiCase);
    ascii.Reserve("Class");
    // The fold only decides what clashes; the result keeps the claimant's own capitals, so CLASS
    // meets Class and becomes CLASS2.
    EXPECT_EQ(ascii.Claim("CLASS"), "CLASS2");
    EXPECT_EQ(ascii.Claim("Users"), "Users");
    EXPECT_EQ(ascii.Claim("USERS"), "USERS2");

    // File names meet as the output folder sees them, non-ASCII letters
    // included; a reserved keyword is taken only as written.
    NameClaims files(NameClaims::Fold::FileName);
    files.Reserve("base");
    // Reserved "base" does not block "Base", but the claimed "Base" and the reservation both stand
    // in the way of "base" below.
    EXPECT_EQ(files.Claim("Base"), "Base");
    EXPECT_EQ(files.Claim("base"), "base2");
    EXPECT_EQ(files.Claim("\xC3\x84rzte"), "\xC3\x84rzte");
    // These bytes are a lowercase ä, which meets the uppercase Ä claimed just before.
    EXPECT_EQ(files.Claim("\xC3\xA4rzte"), "\xC3\xA4rzte" "2");
    EXPECT_TRUE(files.Taken("BASE"));

    // A leading digit gets an underscore in front, an empty name becomes the given "X", and a name
    // that already starts well is unchanged.
    EXPECT_EQ(emitter::LeadSafe("1Click"), "_1Click");
    EXPECT_EQ(emitter::LeadSafe("", "X"), "X");
    EXPECT_EQ(emitter::LeadSafe("ok"), "ok");
}

}  // namespace
}  // namespace zarn
