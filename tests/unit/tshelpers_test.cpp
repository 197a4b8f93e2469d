/*
 * Checks the text pieces that TypeScript output is built from: scalar, field and output types,
 * enum and interface declarations, and the escaping of text for comments, quoted literals,
 * template literals and parameter names. The tests share no state and mostly run tables of input
 * against exact output. The declaration writers and the Append functions add to a string the
 * caller owns, so those tests compare the whole string, and lost earlier text or a changed line
 * break fails them.
 */
#include "emitter/tshelpers/tshelpers.h"

#include <gtest/gtest.h>

#include "emitter/tshelpers/tstext.h"

namespace zarn::tshelpers {
namespace {

// Scalar names match by case: int becomes number, while Int passes through as if it were a
// declared type.
TEST(TsHelpers, Scalars) {
    const std::pair<const char*, const char*> cases[] = {
        {"string", "string"}, {"int", "number"},     {"float", "number"}, {"bool", "boolean"},
        {"date", "string"},   {"datetime", "string"}, {"uuid", "string"},  {"User", "User"},
        {"Int", "Int"},       {"String", "String"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(ZarnScalarToTS(in), want) << in;
    EXPECT_EQ(ZarnTypeToTS("float", true), "number[]");
    EXPECT_EQ(ZarnTypeToTS("Role", false), "Role");
}

// The map is resolved before the list suffix is added, so a Map of int with isArray gives
// Record<string, number>[]. The value type goes through the scalar mapping too: uuid becomes
// string, Address stays.
TEST(TsHelpers, Fields) {
    struct Case {
        const char* type;
        bool isArray, isMap, optional;
        const char* mapValue;
        const char* want;
    };
    const Case cases[] = {
        {"int", true, false, false, "", "number[]"},
        {"User", true, false, false, "", "User[]"},
        {"Map", false, true, false, "uuid", "Record<string, string>"},
        {"Map", false, true, false, "Address", "Record<string, Address>"},
        {"Map", true, true, false, "int", "Record<string, number>[]"},  // Map<string, int>[]: a list of maps
        {"Role", false, false, false, "", "Role"},
        {"bool", false, false, true, "", "boolean"},  // the "?" belongs to the caller
    };
    for (const auto& c : cases) {
        ast::Field f;
        f.Name = "f";
        f.Type = c.type;
        f.IsArray = c.isArray;
        f.IsMap = c.isMap;
        f.Optional = c.optional;
        f.MapValueType = c.mapValue;
        EXPECT_EQ(ZarnFieldToTS(f), c.want) << c.type << "/" << c.mapValue;
    }
}

// An empty type means no result and wins over the list flag, giving void and not void[].
TEST(TsHelpers, OutputType) {
    EXPECT_EQ(FormatOutputType("", false), "void");
    EXPECT_EQ(FormatOutputType("", true), "void");
    EXPECT_EQ(FormatOutputType("datetime", true), "string[]");
    EXPECT_EQ(FormatOutputType("User", false), "User");
}

TEST(TsHelpers, Declarations) {
    ast::Enum role;
    role.Name = "Role";
    role.Description = "Account */ role";
    role.Values = {"admin", "it's \"x\""};
    std::string out;
    WriteEnumType(out, role);
    EXPECT_EQ(out, "/** Account *\\/ role */\nexport type Role = \"admin\" | \"it's \\\"x\\\"\";\n\n");

    ast::Model user;
    user.Name = "User";
    user.Extends = "Base";
    ast::Field tags;
    tags.Name = "tags";
    tags.Type = "string";
    tags.IsArray = true;
    tags.Optional = true;
    ast::Field byKey;
    byKey.Name = "byKey";
    byKey.Type = "Map";
    byKey.IsMap = true;
    byKey.MapValueType = "Role";
    user.Fields = {tags, byKey};
    // The earlier text must survive, and the interface writer adds the "?" that ZarnFieldToTS
    // leaves out.
    out = "x\n";
    WriteInterface(out, user);
    EXPECT_EQ(out, "x\nexport interface User extends Base {\n  tags?: string[];\n  byKey: Record<string, Role>;\n}\n\n");
}

TEST(TsText, CommentsCannotEndEarly) {
    EXPECT_EQ(DocText("a */ b"), "a *\\/ b");
    // The literal is split after \xA9 because a hex escape swallows following hex digits, and the
    // "a" of "and" is one.
    EXPECT_EQ(DocText("line\rbreak\xE2\x80\xA8here\xE2\x80\xA9" "and\nend"), "line break here and end");
    EXPECT_EQ(DocText("plain `text` 'quoted' \\N /* é"), "plain `text` 'quoted' \\N /* é");
}

TEST(TsText, Literals) {
    // quoted includes its single quotes, templ is only the body without backticks; hence ' is
    // escaped in one, and ` and ${ in the other.
    struct Case {
        const char* in;
        const char* quoted;
        const char* templ;
    };
    const Case cases[] = {
        {"plain é", "'plain é'", "plain é"},
        {"it's", "'it\\'s'", "it's"},
        {"back\\slash", "'back\\\\slash'", "back\\\\slash"},
        {"`t` ${x}", "'`t` ${x}'", "\\`t\\` \\${x}"},
        {"a\nb\rc\td", "'a\\nb\\rc\\td'", "a\\nb\\rc\\td"},
        {"\x01\x1f\x7f", "'\\x01\\x1f\\x7f'", "\\x01\\x1f\\x7f"},
        {"x\xE2\x80\xA8y\xE2\x80\xA9z", "'x\\u2028y\\u2029z'", "x\\u2028y\\u2029z"},
        {"", "''", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Quoted(c.in), c.quoted) << c.in;
        EXPECT_EQ(TemplateText(c.in), c.templ) << c.in;
    }
    // The explicit length keeps the NUL, which would end a plain C string.
    EXPECT_EQ(Quoted(std::string_view("a\0b", 3)), "'a\\x00b'");
    // The Append forms add the same text after what is there.
    std::string out = "x";
    AppendQuoted(out, "it's\n");
    AppendTemplateText(out, "`$`");
    AppendDocText(out, "a */ b\r");
    EXPECT_EQ(out, "x'it\\'s\\n'\\`\\$\\`a *\\/ b ");
}

TEST(TsText, ParamNames) {
    for (const char* w : {"arguments", "await", "class", "do", "if", "in", "instanceof", "typeof", "with", "yield"})
        EXPECT_TRUE(IsReservedWord(w)) << w;
    for (const char* w : {"id", "Class", "", "i", "ifs", "instance", "zebra", "_if", "yields", "argumentsx"})
        EXPECT_FALSE(IsReservedWord(w)) << w;
    // A reserved word counts as taken, and numbering starts at 2: delete with delete2 in use gives
    // delete3.
    EXPECT_EQ(ParamName("id", {}), "id");
    EXPECT_EQ(ParamName("class", {}), "class2");
    EXPECT_EQ(ParamName("input", {"input", "input2"}), "input3");
    EXPECT_EQ(ParamName("delete", {"delete2"}), "delete3");
}

}  // namespace
}  // namespace zarn::tshelpers
