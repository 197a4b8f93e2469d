// The parser: what each production stores, the normalised import forms, and
// the exact message of every way a file can fail to parse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/lexer.h"
#include "contract/parser.h"

namespace zarn {
namespace {

// Runs the source through the lexer and then the parser. A lexer error is handed back unchanged,
// so callers see one Result for both stages. The parser is gone when this returns, which is why
// the test that asks for Failure() builds its own.
Result<ast::AST> parse(const std::string& src) {
    auto toks = lexer::Lexer(src).Tokenize();
    if (!toks.ok()) return toks.error();
    return parser::Parser(std::move(toks).value()).Parse();
}

// For sources that should parse. It reports with EXPECT because ASSERT cannot be used in a
// function that returns a value, and then hands back an empty AST so that the caller carries on.
// Callers that index into a list therefore assert its size first.
ast::AST mustParse(const std::string& src) {
    auto r = parse(src);
    EXPECT_TRUE(r.ok()) << src << "\n-> " << (r.ok() ? "" : r.error().message());
    return r.ok() ? r.value() : ast::AST{};
}

// One field parsed from a model body.
ast::Field field(const std::string& decl) {
    // The declaration gets a line of its own inside a model M, so it is read just as a field in a
    // real contract would be.
    auto a = mustParse("model M {\n  " + decl + "\n}");
    // Both sizes are checked before indexing, which also covers a source that failed to parse and
    // came back as an empty AST. The default field returned then lets the remaining rows of the
    // caller's table still run.
    if (a.Models.size() != 1 || a.Models[0].Fields.size() != 1) {
        ADD_FAILURE() << "no single field in: " << decl;
        return {};
    }
    return a.Models[0].Fields[0];
}

// A file with nothing in it is valid. It still carries the AST version, and its lists are empty.
TEST(Parser, EmptyAndCommentOnlyFiles) {
    for (const char* src : {"", "// only a comment\n\n// and another\n"}) {
        auto a = mustParse(src);
        EXPECT_EQ(a.ASTVersion, "1.0.0");
        EXPECT_TRUE(a.Imports.empty());
        EXPECT_TRUE(a.Models.empty());
        EXPECT_TRUE(a.Modules.empty());
        EXPECT_TRUE(a.Enums.empty());
    }
}

TEST(Parser, Fields) {
    // Type holds the bare name and the flags hold the rest: string[] and List<string> both store
    // "string" with isArray set. A map stores "Map" as its type and the value type in mapValue. An
    // empty def means that no default was given.
    struct Case {
        const char* decl;
        const char* type;
        bool optional, isArray, isMap;
        const char* mapValue;
        const char* def;
    } cases[] = {
        {"id: uuid", "uuid", false, false, false, "", ""},
        {"x?: int", "int", true, false, false, "", ""},
        {"tags: string[]", "string", false, true, false, "", ""},
        {"tags: List<string>", "string", false, true, false, "", ""},
        {"tags: List<string>[]", "string", false, true, false, "", ""},  // IsArray is set once either way
        {"items: List<Item>", "Item", false, true, false, "", ""},
        {"items: Item[]", "Item", false, true, false, "", ""},
        {"meta: Map<string, int>", "Map", false, false, true, "int", ""},
        {"meta?: Map<string, Item>[]", "Map", true, true, true, "Item", ""},
        {"meta: Map<\"string\", int>", "Map", false, false, true, "int", ""},  // the key is compared by text only
        {"raw: List", "List", false, false, false, "", ""},                    // bare List and Map are names
        {"raw: Map[]", "Map", false, true, false, "", ""},
        {"role: Role @default(user)", "Role", false, false, false, "", "user"},
        {"name: string @default(\"x y\")", "string", false, false, false, "", "\"x y\""},
        {"flag: bool @default(true)", "bool", false, false, false, "", "true"},
        {"n: int @default(-3)", "int", false, false, false, "", "-3"},
        {"score: float @default(1.5)", "float", false, false, false, "", "1.5"},
        {"odd: string @default(bool)", "string", false, false, false, "", "bool"},  // left to the validator
        {"tags?: string[] @default(\"a\")", "string", true, true, false, "", "\"a\""},
    };
    // Each row is parsed as a separate source, and the declaration is added to the failure message
    // to tell which row broke.
    for (const auto& c : cases) {
        ast::Field f = field(c.decl);
        EXPECT_EQ(f.Type, c.type) << c.decl;
        EXPECT_EQ(f.Optional, c.optional) << c.decl;
        EXPECT_EQ(f.IsArray, c.isArray) << c.decl;
        EXPECT_EQ(f.IsMap, c.isMap) << c.decl;
        EXPECT_EQ(f.MapValueType, c.mapValue) << c.decl;
        // The default is compared as source text. A string keeps its quotes, which sets "x y"
        // apart from a bare word such as user, and -3 arrives as one piece with its sign.
        EXPECT_EQ(f.Default, c.def) << c.decl;
    }
}

// The numbers beside the source are its line numbers, counted from 1. The Line checks below depend
// on them, so a line added to the source shifts the expectations for what follows it.
TEST(Parser, DeclarationsAndLines) {
    auto a = mustParse(
        "enum Role {\n"                            // 1
        "  description: \"Who you are\"\n"        // 2
        "  admin user\n"                           // 3
        "  guest\n"                                // 4
        "}\n"                                      // 5
        "model Admin extends User { }\n"           // 6
        "model User {\n"                           // 7
        "  description: \"A person\"\n"           // 8
        "  id: uuid\n"                             // 9
        "  name: string\n"                         // 10
        "}\n"                                      // 11
        "module Users {\n"                         // 12
        "  description: \"People\"\n"             // 13
        "  prefix: /api/v1\n"                      // 14
        "  action Get {\n"                         // 15
        "    method: GET\n"
        "    path: /users/:id\n"
        "  }\n"
        "}\n");
    ASSERT_EQ(a.Enums.size(), 1u);
    EXPECT_EQ(a.Enums[0].Name, "Role");
    EXPECT_EQ(a.Enums[0].Description, "Who you are");
    // The values stand on two source lines but form one list in the order written. Any white space
    // separates them, and a line break has no meaning of its own.
    EXPECT_EQ(a.Enums[0].Values, (std::vector<std::string>{"admin", "user", "guest"}));
    EXPECT_EQ(a.Enums[0].Line, 1);
    // The parser is given tokens and no file name, so the source file stays empty at this stage.
    EXPECT_EQ(a.Enums[0].SourceFile, "");

    ASSERT_EQ(a.Models.size(), 2u);
    // Admin comes first because models keep their source order, even though its parent User is
    // declared later.
    EXPECT_EQ(a.Models[0].Name, "Admin");
    EXPECT_EQ(a.Models[0].Extends, "User");
    // The parent is stored by name and not resolved here, so the fields of User are not copied
    // into Admin.
    EXPECT_TRUE(a.Models[0].Fields.empty());
    EXPECT_EQ(a.Models[0].Line, 6);
    EXPECT_EQ(a.Models[1].Description, "A person");
    EXPECT_EQ(a.Models[1].Extends, "");
    ASSERT_EQ(a.Models[1].Fields.size(), 2u);
    EXPECT_EQ(a.Models[1].Fields[0].Line, 9);
    EXPECT_EQ(a.Models[1].Fields[1].Line, 10);

    ASSERT_EQ(a.Modules.size(), 1u);
    const auto& m = a.Modules[0];
    EXPECT_EQ(m.Name, "Users");
    EXPECT_EQ(m.Description, "People");
    EXPECT_EQ(m.Prefix, "/api/v1");
    EXPECT_EQ(m.Line, 12);
    ASSERT_EQ(m.Actions.size(), 1u);
    EXPECT_EQ(m.Actions[0].Line, 15);
    EXPECT_EQ(m.Actions[0].Method, "GET");
    // The path is stored as written, without the module's prefix. Joining the two is left to later
    // stages such as the OpenAPI builder.
    EXPECT_EQ(m.Actions[0].Path, "/users/:id");
}

// The entries of an action may come in any order, may repeat and may share one line, as actions B
// and C show.
TEST(Parser, ActionEntries) {
    auto a = mustParse(
        "module M {\n"
        "  action A {\n"
        "    description: \"first\"\n"
        "    path: /a\n"
        "    method: POST\n"
        "    middleware: auth\n"
        "    input: In\n"
        "    query: Q\n"
        "    output: User[]\n"
        "    middleware: auth\n"
        "    output: Other\n"           // a later entry overwrites, OutputArray stays set
        "    description: \"second\"\n"
        "    method: PATCH\n"
        "    middleware: log\n"
        "  }\n"
        "  action B { method: DELETE path: /b output: string }\n"
        "  action C { method: GET path: /c }\n"
        "}\n");
    ASSERT_EQ(a.Modules.size(), 1u);
    const auto& acts = a.Modules[0].Actions;
    ASSERT_EQ(acts.size(), 3u);
    // For entries that hold one value the last one wins: "second" replaces "first", and PATCH
    // replaces POST.
    EXPECT_EQ(acts[0].Description, "second");
    EXPECT_EQ(acts[0].Method, "PATCH");
    EXPECT_EQ(acts[0].Path, "/a");
    EXPECT_EQ(acts[0].Input, "In");
    EXPECT_EQ(acts[0].Query, "Q");
    EXPECT_EQ(acts[0].Output, "Other");
    EXPECT_TRUE(acts[0].OutputArray);
    // Middleware is collected, not overwritten, and a repeated name is kept: auth, auth, log. The
    // parser does not remove duplicates, whereas the OpenAPI builder lists each name once.
    EXPECT_EQ(acts[0].Middleware, (std::vector<std::string>{"auth", "auth", "log"}));

    // An output may be a built-in type such as string. Input and query may not, as the rows for
    // them in the Errors test show.
    EXPECT_EQ(acts[1].Output, "string");
    EXPECT_FALSE(acts[1].OutputArray);

    // An entry that is left out is stored as an empty string, which is how later stages can tell
    // that an action has no input or output.
    EXPECT_EQ(acts[2].Input, "");
    EXPECT_EQ(acts[2].Output, "");
    EXPECT_TRUE(acts[2].Middleware.empty());
}

TEST(Parser, ImportForms) {
    struct Case {
        const char* src;
        std::vector<std::string> want;
    } cases[] = {
        {"import @models/user\nimport @models/common\nimport @modules/users\nimport @modules/auth",
         {"@models/user.zarn", "@models/common.zarn", "@modules/users.zarn", "@modules/auth.zarn"}},
        {"import \"./models/user.zarn\"", {"./models/user.zarn"}},
        {"import \"models/user.zarn\"", {"models/user.zarn"}},
        {"import models/user", {"@models/user.zarn"}},
        {"import @models/user.zarn", {"@models/user.zarn.zarn"}},
        {"import @models/", {"@models/.zarn"}},
        {"import @models/*", {"@models/*"}},
        {"import models/*", {"@models/*"}},
        {"import @models/sub/*", {"@models/sub/*.zarn"}},
        {"import @a/b import \"c.zarn\" model X { }", {"@a/b.zarn", "c.zarn"}},
    };
    for (const auto& c : cases) {
        // The whole list is compared, so the number and order of imports count too. The last row
        // shows that imports and a model may follow each other on one line.
        EXPECT_EQ(mustParse(c.src).Imports, c.want) << c.src;
    }
}

TEST(Parser, Errors) {
    struct Case {
        const char* src;
        const char* want;
    } cases[] = {
        // Top level.
        {"foo", "line 1: unexpected token \"foo\""},
        {"model A { }\n}", "line 2: unexpected token \"}\""},
        // Imports.
        {"import foo\nmodel A { }", "import path: line 1: expected string literal (e.g. \"models/auth.zarn\"), got \"foo\""},
        {"import @ \"x\"", "import alias: line 1: expected identifier, got \"x\""},
        {"import @models user", "import path: line 1: expected path (e.g. /auth/login), got \"user\""},
        {"import", "import path: line 1: expected string literal (e.g. \"models/auth.zarn\"), got \"\""},
        // Enums.
        {"enum Role { admin, user }", "enum value: line 1: expected identifier, got \",\""},
        {"enum Role { GET }", "enum value: line 1: expected identifier, got \"GET\""},
        {"enum { }", "enum name: line 1: expected identifier, got \"{\""},
        {"enum E a }", "line 1: expected \"{\", got \"a\""},
        {"enum E { description: x }",
         "enum description: line 1: expected string literal (e.g. \"models/auth.zarn\"), got \"x\""},
        {"enum E { description \"x\" }", "line 1: expected \":\", got \"x\""},
        // Models.
        {"model {", "model name: line 1: expected identifier, got \"{\""},
        {"model Admin\n  inherits User {", "line 2: expected \"{\", got \"inherits\""},
        {"model A extends { }", "model extends: line 1: expected identifier, got \"{\""},
        {"model A { description: 5 }",
         "model description: line 1: expected string literal (e.g. \"models/auth.zarn\"), got \"5\""},
        {"model A {\n  x: int\n  description: \"late\"\n}",
         "field name: line 3: expected identifier, got \"description\""},
        {"model A {\n  x: int?\n}", "field name: line 2: expected identifier, got \"?\""},
        {"model A { x int }", "line 1: expected \":\", got \"int\""},
        {"model A { x: { }",
         "line 1: expected type (string, int, float, bool, date, datetime, uuid, or model name), got \"{\""},
        {"model A { x: \"a\\b\" }",
         "line 1: expected type (string, int, float, bool, date, datetime, uuid, or model name), got \"a\\\\b\""},
        {"model A { x: List<{> }", "line 1: expected element type in List<T>, got \"{\""},
        {"model A { x: List<int] }", "line 1: expected \">\", got \"]\""},
        {"model A { m: Map<int, string> }", "line 1: Map key type must be \"string\", got \"int\""},
        {"model A {\n  m: Map<string int>\n}", "line 2: expected ',' in Map<string, V>"},
        {"model A { m: Map<string, [> }", "line 1: expected value type in Map<string, V>, got \"[\""},
        {"model A { m: Map<string, int }", "line 1: expected \">\", got \"}\""},
        {"model A { x: int[ }", "line 1: expected \"]\", got \"}\""},
        {"model A { x: int @foo(1) }", "line 1: expected \"default\" after @, got \"foo\""},
        {"model A { x: int @default 1 }", "line 1: expected \"(\", got \"1\""},
        {"model A { x: int @default({) }", "line 1: expected default value, got \"{\""},
        {"model A { x: int @default(1 }", "line 1: expected \")\", got \"}\""},
        {"model A {\n  x: int\n", "line 3: expected \"}\", got \"\""},
        // Modules and actions.
        {"module { }", "module name: line 1: expected identifier, got \"{\""},
        {"module M { prefix: api }", "module prefix: line 1: expected path (e.g. /auth/login), got \"api\""},
        {"module M {\n  description: \"d\"\n  prefix: /p\n  description: \"x\"\n}",
         "line 4: expected \"action\", got \"description\""},
        {"module M {\n  prefix: /p\n  description: \"d\"\n}", "line 3: expected \"action\", got \"description\""},
        {"module M { action { } }", "action name: line 1: expected identifier, got \"{\""},
        {"module M { action GetUser { path: /u } }", "action \"GetUser\": missing required field \"method\""},
        {"module M { action A { method: GET } }", "action \"A\": missing required field \"path\""},
        {"module M { action A { method: FETCH } }",
         "line 1: expected HTTP method (GET, POST, PUT, DELETE, PATCH), got \"FETCH\""},
        {"module M { action A { path /x } }", "line 1: expected \":\", got \"/x\""},
        {"module M { action A { foo: 1 } }", "line 1: unexpected token \"foo\" in action body"},
        {"module M { action A { prefix: /x } }", "line 1: unexpected token \"prefix\" in action body"},
        {"module M { action A { path: users } }",
         "action path: line 1: expected path (e.g. /auth/login), got \"users\""},
        {"module M { action A { input: string } }", "line 1: expected identifier, got \"string\""},
        {"module M { action A { query: int } }", "line 1: expected identifier, got \"int\""},
        {"module M { action A { output: { } }", "line 1: expected type or identifier, got \"{\""},
        {"module M { action A { output: X[ } }", "line 1: expected \"]\", got \"}\""},
        {"module M { action A { middleware: \"x\" } }", "line 1: expected identifier, got \"x\""},
        {"module M { action A { description: x } }",
         "line 1: expected string literal (e.g. \"models/auth.zarn\"), got \"x\""},
        {"module M {\n  action A {\n    method: GET\n", "line 4: expected \"}\", got \"\""},
    };
    for (const auto& c : cases) {
        auto r = parse(c.src);
        // ASSERT ends the test at the first source that parses after all, since there would be no
        // error whose message could be compared.
        ASSERT_FALSE(r.ok()) << c.src;
        EXPECT_EQ(r.error().message(), c.want) << c.src;
    }
}

// Where a failure is located: the token the message is about, which is
// not always the last one taken, and the message without its line.
TEST(Parser, FailureNamesTheTokenItIsAbout) {
    // The expected position is written as the rest of the source from the failing token on, which
    // spares counting offsets by hand. For a map with a missing comma that is the key, and for a
    // missing method it is the action's name, although the parser has read further by then.
    struct Case {
        const char* src;
        const char* at;  // the text from the failing token on
        const char* message;
    } cases[] = {
        {"model A { }\n  foo", "foo", "unexpected token \"foo\""},
        {"model A {\n  m: Map<int, string>\n}", "int, string>\n}", "Map key type must be \"string\", got \"int\""},
        {"model A {\n  m: Map<string\n  int>\n}", "string\n  int>\n}", "expected ',' in Map<string, V>"},
        {"model A {\n  m: Map<string, {>\n}", "{>\n}", "expected value type in Map<string, V>, got \"{\""},
        {"module M {\n  action Get {\n    path: /a\n  }\n}", "Get {\n    path: /a\n  }\n}",
         "action \"Get\": missing required field \"method\""},
        {"model A {\n  x: int\n", "", "expected \"}\", got \"\""},
        {"import @ \"x\"", "\"x\"", "import alias: expected identifier, got \"x\""},
    };
    for (const auto& c : cases) {
        const std::string src = c.src;
        auto toks = lexer::Lexer(src).Tokenize();
        ASSERT_TRUE(toks.ok()) << c.src;
        // The parser is kept in a variable because Failure() is asked of the same object once
        // Parse() has failed. The parse() helper above would return just the error.
        parser::Parser p(std::move(toks).value());
        ASSERT_FALSE(p.Parse().ok()) << c.src;
        auto f = p.Failure();
        // In the first row foo starts at offset 14, so the text from there on is "foo". For input
        // that ends too early the offset equals the length of the source, where substr still
        // returns an empty string. An offset beyond that would throw.
        EXPECT_EQ(src.substr(f.Offset), c.at) << c.src;
        EXPECT_EQ(f.Message, c.message) << c.src;
    }
}

}  // namespace
}  // namespace zarn
