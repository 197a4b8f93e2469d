/*
 * Checks that the Go and Rust adapters turn the same contract types and names into the right
 * source text. Most inputs sit in tables with one expected column per adapter, so a difference
 * between the two languages shows as two unlike strings in one row. Type mapping goes through a
 * small helper that folds success and failure into one string; naming, tags, imports and metadata
 * are compared directly. The tests share two constant adapter objects and need no set order.
 */
#include <gtest/gtest.h>

#include "emitter/lang/golang.h"
#include "emitter/lang/rust.h"

namespace zarn::lang {
namespace {

const GoAdapter kGo;
const RustAdapter kRust;

// Folds both outcomes into one string, so a table row can expect either a type or an "error: ..."
// text. A mapped type must also bring no imports of its own, even time.Time or HashMap, hence the
// check on the way out.
std::string mapped(const LanguageAdapter& a, std::string_view t) {
    auto r = a.MapType(t);
    if (!r.ok()) return "error: " + r.error().message();
    EXPECT_TRUE(r->Imports.empty());
    return r->Type;
}

// Rows cover trimming ("  int\t" gives int64), case sensitivity ("Int" passes through as a user
// type) and nesting, where each argument is mapped by the same rules. Names an adapter doesn't
// know are returned unchanged: "time" is known to Go but comes out of Rust as "time". "List<>" is
// no error; its empty argument maps to empty text. The message for "  Map<string>" quotes the
// trimmed type.
TEST(LangMapType, BothAdapters) {
    struct Case {
        const char* in;
        const char* go;
        const char* rust;
    };
    const Case cases[] = {
        {"string", "string", "String"},
        {"  int\t", "int64", "i64"},
        {"float", "float64", "f64"},
        {"bool", "bool", "bool"},
        {"date", "time.Time", "String"},
        {"datetime", "time.Time", "String"},
        {"time", "time.Time", "time"},
        {"uuid", "string", "String"},
        {"bytes", "[]byte", "Vec<u8>"},
        {"json", "map[string]interface{}", "serde_json::Value"},
        {"any", "interface{}", "serde_json::Value"},
        {"Int", "Int", "Int"},
        {"User", "User", "User"},
        {"List<date>", "[]time.Time", "Vec<String>"},
        {"List<User>", "[]User", "Vec<User>"},
        {"List<>", "[]", "Vec<>"},
        {"List< int >", "[]int64", "Vec<i64>"},
        {"Map<string, List<int>>", "map[string][]int64", "HashMap<String, Vec<i64>>"},
        {"Map<string, Map<string, bool>>", "map[string]map[string]bool",
         "HashMap<String, HashMap<String, bool>>"},
        {"List<Map< string ,uuid>>", "[]map[string]string", "Vec<HashMap<String, String>>"},
        {"Map<int, string>", "error: Map key type must be 'string', got: int",
         "error: Map key type must be 'string', got: int"},
        {"  Map<string>", "error: invalid Map type: Map<string>",
         "error: invalid Map type: Map<string>"},
        // An error deep inside is passed up unchanged.
        {"List<Map<uuid, int>>", "error: Map key type must be 'string', got: uuid",
         "error: Map key type must be 'string', got: uuid"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mapped(kGo, c.in), c.go) << c.in;
        EXPECT_EQ(mapped(kRust, c.in), c.rust) << c.in;
    }
}

TEST(LangMapType, DeepNestingStaysLinear) {
    std::string t;
    // The input has 5 * 100000 + 3 + 100000 = 600003 characters. Copying the remaining text at
    // every level would touch about 30 billion of them, so such a mapping shows up as a very slow
    // run; there is no time limit in the test itself.
    const int depth = 100000;
    for (int i = 0; i < depth; ++i) t += "List<";
    t += "int";
    t += std::string(depth, '>');
    auto r = kRust.MapType(t);
    ASSERT_TRUE(r.ok());
    std::string want;
    for (int i = 0; i < depth; ++i) want += "Vec<";
    want += "i64";
    want += std::string(depth, '>');
    EXPECT_EQ(r->Type, want);
}

TEST(LangNaming, WorkedConversions) {
    struct Case {
        const char* in;
        const char* goType;
        const char* goValue;
        const char* rustType;
        const char* rustValue;
    };
    // The adapters split words differently. Go also breaks a run of capitals before its last one
    // when a small letter follows, so HTTPServer is Http + Server; Rust breaks only where a
    // capital follows a small letter or digit, giving Httpserver. After a digit it is the other
    // way round: Go keeps user2Name as one word, User2name, while Rust splits it into User2Name.
    const Case cases[] = {
        {"userId", "UserId", "userId", "UserId", "user_id"},
        {"UserProfile", "UserProfile", "userProfile", "UserProfile", "user_profile"},
        {"HTTPServer", "HttpServer", "httpServer", "Httpserver", "httpserver"},
        {"getHTTPResponse", "GetHttpResponse", "getHttpResponse", "GetHttpresponse",
         "get_httpresponse"},
        {"userID", "UserId", "userId", "UserId", "user_id"},
        {"user2Name", "User2name", "user2name", "User2Name", "user2_name"},
        {"already_snake", "AlreadySnake", "alreadySnake", "AlreadySnake", "already_snake"},
        {"_leading__double_", "LeadingDouble", "leadingDouble", "LeadingDouble", "leading_double"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kGo.NamingConvention(c.in, ContextType), c.goType) << c.in;
        EXPECT_EQ(kGo.NamingConvention(c.in, ContextValue), c.goValue) << c.in;
        EXPECT_EQ(kRust.NamingConvention(c.in, ContextType), c.rustType) << c.in;
        EXPECT_EQ(kRust.NamingConvention(c.in, ContextValue), c.rustValue) << c.in;
    }
}

TEST(LangNaming, ConstantsAndOtherContexts) {
    // A value beside the three named contexts, to reach the fallback: both adapters then answer in
    // plain snake case.
    const auto other = static_cast<NamingContext>(7);
    EXPECT_EQ(kGo.NamingConvention("maxHTTPRetries", ContextConstant), "MAX_HTTP_RETRIES");
    EXPECT_EQ(kGo.NamingConvention("maxHTTPRetries", other), "max_http_retries");
    EXPECT_EQ(kRust.NamingConvention("maxHTTPRetries", ContextConstant), "MAX_HTTPRETRIES");
    EXPECT_EQ(kRust.NamingConvention("maxHTTPRetries", other), "max_httpretries");
    for (NamingContext ctx : {ContextType, ContextValue, ContextConstant, other}) {
        EXPECT_EQ(kGo.NamingConvention("", ctx), "");
        EXPECT_EQ(kRust.NamingConvention("", ctx), "");
    }
    // Go snake case: digits then capitals join; separators are collapsed.
    EXPECT_EQ(toSnakeCase("A__B"), "a_b");
    // With no small letter after it, a run of capitals stays one word.
    EXPECT_EQ(toSnakeCase("ABC"), "abc");
    EXPECT_EQ(toPascalCase("x"), "X");
    EXPECT_EQ(rustPascalCase("__a__b__"), "AB");
}

TEST(LangAdapters, FixedAnswers) {
    EXPECT_EQ(kGo.NullableType("User"), "*User");
    // Wrapping twice must change nothing: an already nullable type is returned as it is, so no
    // **User or Option<Option<T>> can come out.
    EXPECT_EQ(kGo.NullableType(kGo.NullableType("User")), "*User");
    EXPECT_EQ(kRust.NullableType("Vec<User>"), "Option<Vec<User>>");
    EXPECT_EQ(kRust.NullableType(kRust.NullableType("T")), "Option<T>");

    EXPECT_EQ(kGo.StructFieldTag("userId", "string"), "`json:\"userId\"`");
    EXPECT_EQ(kRust.StructFieldTag("userId", "String"), "#[serde(rename = \"userId\")]");
    // The Rust field for userId is user_id, so the JSON name must be kept by a rename; name is
    // already snake case and gets no attribute.
    EXPECT_EQ(kRust.StructFieldTag("name", "String"), "");

    EXPECT_EQ(kGo.ImportStatement("net/http", ""), "import \"net/http\"");
    EXPECT_EQ(kGo.ImportStatement("github.com/go-chi/chi/v5", "chi"),
              "import chi \"github.com/go-chi/chi/v5\"");
    EXPECT_EQ(kRust.ImportStatement("std::io", ""), "use std::io;");
    EXPECT_EQ(kRust.ImportStatement("serde_json", "json"), "use serde_json as json;");

    EXPECT_EQ(kGo.FileExtension(), ".go");
    EXPECT_EQ(kRust.FileExtension(), ".rs");
    // The casts give both list elements one type; without them the range's element type can't be
    // deduced from two different pointer types.
    for (const LanguageAdapter* a : {static_cast<const LanguageAdapter*>(&kGo),
                                     static_cast<const LanguageAdapter*>(&kRust)}) {
        CommentStyle cs = a->CommentSyntax();
        EXPECT_EQ(cs.Single, "//");
        EXPECT_EQ(cs.Multi, "/*");
        EXPECT_EQ(cs.MultiEnd, "*/");
    }

    LanguageMetadata g = kGo.Metadata();
    EXPECT_EQ(g.Name, "go");
    EXPECT_EQ(g.Framework, "chi");
    EXPECT_EQ(g.ImportPaths, std::vector<std::string>{"github.com/go-chi/chi/v5"});
    LanguageMetadata r = kRust.Metadata();
    EXPECT_EQ(r.Version, "1.85+");
    EXPECT_EQ(r.ExportPath, "src");
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(r.ImportPaths, (std::vector<std::string>{"axum", "serde", "tokio"}));
}

}  // namespace
}  // namespace zarn::lang
