#include <gtest/gtest.h>

#include "emitter/lang/rust.h"

namespace zarn::lang {
namespace {

const RustAdapter kRust;

std::string mapped(const LanguageAdapter& a, std::string_view t) {
    auto r = a.MapType(t);
    if (!r.ok()) return "error: " + r.error().message();
    EXPECT_TRUE(r->Imports.empty());
    return r->Type;
}

TEST(LangMapType, RustAdapter) {
    struct Case {
        const char* in;
        const char* rust;
    };
    const Case cases[] = {
        {"string", "String"},
        {"  int\t", "i64"},
        {"float", "f64"},
        {"bool", "bool"},
        {"date", "String"},
        {"datetime", "String"},
        {"time", "time"},
        {"uuid", "String"},
        {"bytes", "Vec<u8>"},
        {"json", "serde_json::Value"},
        {"any", "serde_json::Value"},
        {"Int", "Int"},
        {"User", "User"},
        {"List<date>", "Vec<String>"},
        {"List<User>", "Vec<User>"},
        {"List<>", "Vec<>"},
        {"List< int >", "Vec<i64>"},
        {"Map<string, List<int>>", "HashMap<String, Vec<i64>>"},
        {"Map<string, Map<string, bool>>", "HashMap<String, HashMap<String, bool>>"},
        {"List<Map< string ,uuid>>", "Vec<HashMap<String, String>>"},
        {"Map<int, string>", "error: Map key type must be 'string', got: int"},
        {"  Map<string>", "error: invalid Map type: Map<string>"},
        // An error deep inside is passed up unchanged.
        {"List<Map<uuid, int>>", "error: Map key type must be 'string', got: uuid"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mapped(kRust, c.in), c.rust) << c.in;
    }
}

TEST(LangMapType, DeepNestingStaysLinear) {
    std::string t;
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
        const char* rustType;
        const char* rustValue;
    };
    const Case cases[] = {
        {"userId", "UserId", "user_id"},
        {"UserProfile", "UserProfile", "user_profile"},
        {"HTTPServer", "Httpserver", "httpserver"},
        {"getHTTPResponse", "GetHttpresponse",
         "get_httpresponse"},
        {"userID", "UserId", "user_id"},
        {"user2Name", "User2Name", "user2_name"},
        {"already_snake", "AlreadySnake", "already_snake"},
        {"_leading__double_", "LeadingDouble", "leading_double"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kRust.NamingConvention(c.in, ContextType), c.rustType) << c.in;
        EXPECT_EQ(kRust.NamingConvention(c.in, ContextValue), c.rustValue) << c.in;
    }
}

TEST(LangNaming, ConstantsAndOtherContexts) {
    const auto other = static_cast<NamingContext>(7);
    EXPECT_EQ(kRust.NamingConvention("maxHTTPRetries", ContextConstant), "MAX_HTTPRETRIES");
    EXPECT_EQ(kRust.NamingConvention("maxHTTPRetries", other), "max_httpretries");
    for (NamingContext ctx : {ContextType, ContextValue, ContextConstant, other}) {
        EXPECT_EQ(kRust.NamingConvention("", ctx), "");
    }
    EXPECT_EQ(rustPascalCase("__a__b__"), "AB");
}

TEST(LangAdapters, FixedAnswers) {
    EXPECT_EQ(kRust.NullableType("Vec<User>"), "Option<Vec<User>>");
    EXPECT_EQ(kRust.NullableType(kRust.NullableType("T")), "Option<T>");

    EXPECT_EQ(kRust.StructFieldTag("userId", "String"), "#[serde(rename = \"userId\")]");
    EXPECT_EQ(kRust.StructFieldTag("name", "String"), "");

    EXPECT_EQ(kRust.ImportStatement("std::io", ""), "use std::io;");
    EXPECT_EQ(kRust.ImportStatement("serde_json", "json"), "use serde_json as json;");

    EXPECT_EQ(kRust.FileExtension(), ".rs");
    CommentStyle cs = kRust.CommentSyntax();
    EXPECT_EQ(cs.Single, "//");
    EXPECT_EQ(cs.Multi, "/*");
    EXPECT_EQ(cs.MultiEnd, "*/");

    LanguageMetadata r = kRust.Metadata();
    EXPECT_EQ(r.Version, "1.85+");
    EXPECT_EQ(r.ExportPath, "src");
    EXPECT_EQ(r.ImportPaths, (std::vector<std::string>{"axum", "serde", "tokio"}));
}

}  // namespace
}  // namespace zarn::lang
