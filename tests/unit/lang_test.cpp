/*
 * Checks the Go adapter's answers against fixed expected text: contract types mapped to Go types,
 * identifiers recased for each naming context, and small fixed pieces such as tags and import
 * lines. The tests share one constant adapter, so no case depends on an earlier one. Type cases
 * pass through a helper that turns a result or its error into one string, which lets good and bad
 * input sit in the same table.
 */
#include <gtest/gtest.h>

#include "emitter/lang/golang.h"

namespace zarn::lang {
namespace {

const GoAdapter kGo;

// Folds success and failure into one string, with "error: " marking a failure. The imports check
// does not stop the test, so the type is still compared; it holds even for types that map to
// time.Time.
std::string mapped(const LanguageAdapter& a, std::string_view t) {
    auto r = a.MapType(t);
    if (!r.ok()) return "error: " + r.error().message();
    EXPECT_TRUE(r->Imports.empty());
    return r->Type;
}

TEST(LangMapType, GoAdapter) {
    struct Case {
        const char* in;
        const char* go;
    };
    // Spaces and tabs are dropped around a type and inside its brackets. Built-in names are case
    // sensitive: "int" becomes int64, while "Int" passes through like a model name.
    const Case cases[] = {
        {"string", "string"},
        {"  int\t", "int64"},
        {"float", "float64"},
        {"bool", "bool"},
        {"date", "time.Time"},
        {"datetime", "time.Time"},
        {"time", "time.Time"},
        {"uuid", "string"},
        {"bytes", "[]byte"},
        {"json", "map[string]interface{}"},
        {"any", "interface{}"},
        {"Int", "Int"},
        {"User", "User"},
        {"List<date>", "[]time.Time"},
        {"List<User>", "[]User"},
        {"List<>", "[]"},
        {"List< int >", "[]int64"},
        {"Map<string, List<int>>", "map[string][]int64"},
        {"Map<string, Map<string, bool>>", "map[string]map[string]bool"},
        {"List<Map< string ,uuid>>", "[]map[string]string"},
        {"Map<int, string>", "error: Map key type must be 'string', got: int"},
        {"  Map<string>", "error: invalid Map type: Map<string>"},
        // An error deep inside is passed up unchanged.
        {"List<Map<uuid, int>>", "error: Map key type must be 'string', got: uuid"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mapped(kGo, c.in), c.go) << c.in;
    }
}

TEST(LangMapType, DeepNestingStaysLinear) {
    std::string t;
    const int depth = 100000;
    // Builds 100000 nested lists, about 600000 characters of input. A mapper that recursed once
    // per level could exhaust the stack, and one that rescanned the rest at each level would take
    // quadratic time.
    for (int i = 0; i < depth; ++i) t += "List<";
    t += "int";
    t += std::string(depth, '>');
    auto r = kGo.MapType(t);
    ASSERT_TRUE(r.ok());
    std::string want;
    for (int i = 0; i < depth; ++i) want += "[]";
    want += "int64";
    EXPECT_EQ(r->Type, want);
}

TEST(LangNaming, WorkedConversions) {
    struct Case {
        const char* in;
        const char* goType;
        const char* goValue;
    };
    // A run of capitals is one word, and its last capital starts the next word if a small letter
    // follows: getHTTPResponse splits into get, HTTP, Response. A capital after a digit starts no
    // word, so user2Name gives User2name.
    const Case cases[] = {
        {"userId", "UserId", "userId"},
        {"UserProfile", "UserProfile", "userProfile"},
        {"HTTPServer", "HttpServer", "httpServer"},
        {"getHTTPResponse", "GetHttpResponse", "getHttpResponse"},
        {"userID", "UserId", "userId"},
        {"user2Name", "User2name", "user2name"},
        {"already_snake", "AlreadySnake", "alreadySnake"},
        {"_leading__double_", "LeadingDouble", "leadingDouble"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kGo.NamingConvention(c.in, ContextType), c.goType) << c.in;
        EXPECT_EQ(kGo.NamingConvention(c.in, ContextValue), c.goValue) << c.in;
    }
}

TEST(LangNaming, ConstantsAndOtherContexts) {
    // A value outside the three contexts named in this test; it must yield plain snake case.
    const auto other = static_cast<NamingContext>(7);
    EXPECT_EQ(kGo.NamingConvention("maxHTTPRetries", ContextConstant), "MAX_HTTP_RETRIES");
    EXPECT_EQ(kGo.NamingConvention("maxHTTPRetries", other), "max_http_retries");
    for (NamingContext ctx : {ContextType, ContextValue, ContextConstant, other}) {
        EXPECT_EQ(kGo.NamingConvention("", ctx), "");
    }
    // Go snake case: digits then capitals join; separators are collapsed.
    EXPECT_EQ(toSnakeCase("A__B"), "a_b");
    EXPECT_EQ(toSnakeCase("ABC"), "abc");
    EXPECT_EQ(toPascalCase("x"), "X");
}

TEST(LangAdapters, FixedAnswers) {
    EXPECT_EQ(kGo.NullableType("User"), "*User");
    // Applying it twice must not give "**User".
    EXPECT_EQ(kGo.NullableType(kGo.NullableType("User")), "*User");

    EXPECT_EQ(kGo.StructFieldTag("userId", "string"), "`json:\"userId\"`");

    EXPECT_EQ(kGo.ImportStatement("net/http", ""), "import \"net/http\"");
    EXPECT_EQ(kGo.ImportStatement("github.com/go-chi/chi/v5", "chi"),
              "import chi \"github.com/go-chi/chi/v5\"");

    EXPECT_EQ(kGo.FileExtension(), ".go");
    CommentStyle cs = kGo.CommentSyntax();
    EXPECT_EQ(cs.Single, "//");
    EXPECT_EQ(cs.Multi, "/*");
    EXPECT_EQ(cs.MultiEnd, "*/");

    LanguageMetadata g = kGo.Metadata();
    EXPECT_EQ(g.Name, "go");
    EXPECT_EQ(g.Framework, "chi");
    EXPECT_EQ(g.ImportPaths, std::vector<std::string>{"github.com/go-chi/chi/v5"});
}

}  // namespace
}  // namespace zarn::lang
