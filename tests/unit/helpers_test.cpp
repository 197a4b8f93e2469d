#include "emitter/helpers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zarn::emitter {
namespace {

using Strings = std::vector<std::string>;

ast::Field field(std::string name, std::string type) {
    ast::Field f;
    f.Name = std::move(name);
    f.Type = std::move(type);
    return f;
}

ast::Field mapField(std::string name, std::string value) {
    ast::Field f = field(std::move(name), "Map");
    f.IsMap = true;
    f.MapValueType = std::move(value);
    return f;
}

ast::Model model(std::string name, std::vector<ast::Field> fields, std::string extends = "") {
    ast::Model m;
    m.Name = std::move(name);
    m.Fields = std::move(fields);
    m.Extends = std::move(extends);
    return m;
}

ast::Enum enumOf(std::string name) {
    ast::Enum e;
    e.Name = std::move(name);
    e.Values = {"a"};
    return e;
}

ast::Action action(std::string input, std::string output, std::string query = "") {
    ast::Action a;
    a.Name = "Act";
    a.Method = "GET";
    a.Path = "/";
    a.Input = std::move(input);
    a.Output = std::move(output);
    a.Query = std::move(query);
    return a;
}

ast::Module moduleOf(std::vector<ast::Action> actions) {
    ast::Module m;
    m.Name = "Mod";
    m.Actions = std::move(actions);
    return m;
}

Strings sorted(const NameSet& s) {
    Strings v(s.begin(), s.end());
    std::sort(v.begin(), v.end());
    return v;
}

TEST(HelpersPathParams, Extract) {
    struct Case {
        const char* path;
        Strings want;
    };
    const Case cases[] = {
        {"/orgs/:orgId/users/:userId", {"orgId", "userId"}},
        {"/a/:id/b/:id", {"id", "id"}},
        {"/users", {}},
        {"/files/:name.json", {"name"}},
        {"/api/:2fa", {}},
        {"/x/:-y/:", {}},
        {"/v:ver", {"ver"}},          // the colon need not follow a slash
        {"::a:b", {"a", "b"}},        // a lone colon is text, the next one starts a match
        {":_x9:y", {"_x9", "y"}},     // matches may touch
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtractPathParams(c.path), c.want) << c.path;
}

TEST(HelpersPathParams, Rewriters) {
    EXPECT_EQ(ToChiPath("/users/:id/posts/:post_id"), "/users/{id}/posts/{post_id}");
    EXPECT_EQ(ToOpenAPIPath("/users/:id/posts/:post_id"), "/users/{id}/posts/{post_id}");
    EXPECT_EQ(ToFlaskPath("/users/:id"), "/users/<id>");
    EXPECT_EQ(ToTemplateLiteral("/users/:id"), "/users/${id}");
    // Text around and between parameters, and colons that start nothing,
    // are kept byte for byte.
    EXPECT_EQ(ToChiPath("/f/:name.json/:2x/:/t"), "/f/{name}.json/:2x/:/t");
    EXPECT_EQ(ToFlaskPath("/a:b:c"), "/a<b><c>");
    EXPECT_EQ(ToTemplateLiteral("/plain"), "/plain");
}

TEST(HelpersMiddleware, FirstAppearanceOrder) {
    ast::Action a1 = action("", ""), a2 = action("", ""), a3 = action("", "");
    a1.Middleware = {"AuthGuard"};
    a2.Middleware = {"RateLimit", "AuthGuard"};
    EXPECT_EQ(CollectModuleMiddleware(moduleOf({a1, a2, a3})), (Strings{"AuthGuard", "RateLimit"}));
}

TEST(HelpersIsPrimitive, ExactNames) {
    for (const char* n : {"string", "int", "float", "bool", "date", "datetime", "uuid"})
        EXPECT_TRUE(IsPrimitive(n)) << n;
    for (const char* n : {"String", "Int", "time", "", "User"}) EXPECT_FALSE(IsPrimitive(n)) << n;
}

TEST(HelpersTransitiveModels, CycleStops) {
    ast::AST c;
    c.Models = {model("A", {field("b", "B")}), model("B", {field("a", "A")})};
    auto mod = moduleOf({action("", "A")});
    EXPECT_EQ(sorted(CollectTransitiveModels(c, mod)), (Strings{"A", "B"}));
}

TEST(HelpersTransitiveModels, ReachesParentsArraysMapsAndKeepsActionNames) {
    ast::AST c;
    ast::Field tags = field("tags", "Tag");
    tags.IsArray = true;
    c.Models = {
        model("Base", {field("id", "uuid")}),
        model("Input", {tags, mapField("byKey", "Value")}, "Base"),
        model("Tag", {}),
        model("Value", {field("role", "Role")}),
        model("Unused", {}),
        model("Q", {}),
    };
    c.Enums = {enumOf("Role")};
    // Outputs that are a scalar or an enum still land in the set.
    auto mod = moduleOf({action("Input", "string", "Q"), action("", "Role")});
    EXPECT_EQ(sorted(CollectTransitiveModels(c, mod)),
              (Strings{"Base", "Input", "Q", "Role", "Tag", "Value", "string"}));
}

TEST(HelpersTransitiveModels, LaterDuplicateModelWins) {
    ast::AST c;
    c.Models = {model("A", {field("x", "B")}), model("A", {field("y", "C")}), model("B", {}),
                model("C", {})};
    EXPECT_EQ(sorted(CollectTransitiveModels(c, moduleOf({action("A", "")}))),
              (Strings{"A", "C"}));
}

TEST(HelpersUsedEnums, FromReachableFieldsOnly) {
    ast::AST c;
    c.Models = {model("User", {field("role", "Role"), mapField("flags", "Flag")}),
                model("Other", {field("s", "Status")})};
    c.Enums = {enumOf("Role"), enumOf("Flag"), enumOf("Status"), enumOf("Direct")};
    // Direct is only an action output: not added here.
    auto mod = moduleOf({action("", "User"), action("", "Direct")});
    EXPECT_EQ(sorted(CollectUsedEnums(c, mod)), (Strings{"Flag", "Role"}));
}

TEST(HelpersUsedTypes, OrderOfThePasses) {
    struct Case {
        const char* name;
        ast::AST contract;
        ast::Module module;
        Strings want;
    };
    ast::AST addressUser;
    addressUser.Models = {model("Address", {field("street", "string")}),
                          model("User", {field("home", "Address")})};

    ast::AST withEnums;
    withEnums.Models = {model("Settings", {mapField("level", "Level")}),
                        model("User", {field("role", "Role"), field("s", "Settings")})};
    withEnums.Enums = {enumOf("Level"), enumOf("Role"), enumOf("Spare")};

    const Case cases[] = {
        {"action pass first", addressUser, moduleOf({action("", "User")}), {"User", "Address"}},
        {"primitive outputs skipped", addressUser, moduleOf({action("", "string")}), {}},
        // Settings is a model reached through User; Role comes from a field
        // in pass two, Level (map value only) from the enum pass.
        {"map value enum listed last",
         withEnums,
         moduleOf({action("User", "", "User")}),
         {"User", "Settings", "Role", "Level"}},
        {"non-model action name kept", addressUser, moduleOf({action("Ghost", "User")}),
         {"Ghost", "User", "Address"}},
    };
    for (const auto& c : cases) EXPECT_EQ(CollectUsedTypes(c.contract, c.module), c.want) << c.name;
}

TEST(HelpersSnakeCase, Conversions) {
    const std::pair<const char*, const char*> cases[] = {
        {"GetById", "get_by_id"},   {"userID", "user_i_d"},         {"APIKey", "a_p_i_key"},
        {"Item2Name", "item2_name"}, {"already_snake", "already_snake"}, {"_Private", "__private"},
        {"", ""},                   {"ÄbcDé", "Äbc_dé"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(ToSnakeCase(in), want) << in;
}

}  // namespace
}  // namespace zarn::emitter
