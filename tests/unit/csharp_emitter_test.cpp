// The C# backend: whole trees against golden files, plus targeted checks of
// the rules that matter (names, keywords, escaping, routes, wire names,
// collisions, error messages, the shell).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "backends/csharp/csharp.h"
#include "backends/csharp/names.h"
#include "backends/csharp/readme.h"
#include "cli/commands.h"
#include "contract/ast.h"
#include "emitter/emitter.h"
#include "openapi/openapi.h"
#include "test_support.h"

namespace zarn::csharp {
namespace {

using testsupport::action;
using testsupport::array;
using testsupport::field;
using testsupport::mapOf;
using testsupport::model;
using testsupport::module;
using testsupport::optional;
using testsupport::renderBackend;
using testsupport::withDefault;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string& file(const std::map<std::string, std::string>& tree, const std::string& path) {
    static const std::string missing;
    auto it = tree.find(path);
    EXPECT_TRUE(it != tree.end()) << path << " was not generated";
    return it == tree.end() ? missing : it->second;
}

TEST(CSharpNames, CaseConversions) {
    struct Case {
        const char* in;
        const char* snake;
        const char* pascal;
    };
    for (const Case& c : {Case{"userId", "user_id", "UserId"}, Case{"UserID", "user_id", "UserId"},
                          Case{"in_progress", "in_progress", "InProgress"}, Case{"XMLParser", "xmlparser", "Xmlparser"},
                          Case{"_id", "id", "Id"}, Case{"URL", "url", "Url"}, Case{"ADMIN", "admin", "Admin"},
                          Case{"a__b_", "a_b", "AB"}, Case{"_", "", ""}, Case{"", "", ""}}) {
        EXPECT_EQ(toSnakeCaseCS(c.in), c.snake) << c.in;
        EXPECT_EQ(csPascalName(c.in), c.pascal) << c.in;
    }
    EXPECT_EQ(csCapitalName("user_profile"), "User_profile");
    // Type names: each piece capitalised, the rest as written.
    for (const Case& c : {Case{"account", "", "Account"}, Case{"account_bacs_debit", "", "AccountBacsDebit"},
                          Case{"XMLParser", "", "XMLParser"}, Case{"userProfile", "", "UserProfile"},
                          Case{"v_2", "", "V2"}, Case{"__a__b_", "", "AB"}, Case{"_", "", ""}}) {
        EXPECT_EQ(csTypeName(c.in), c.pascal) << c.in;
    }
    // The wire name System.Text.Json's camel-case policy gives a property.
    EXPECT_EQ(csJsonCamel("UserId"), "userId");
    EXPECT_EQ(csJsonCamel("URL"), "url");
    EXPECT_EQ(csJsonCamel("XMLParser"), "xmlParser");
    EXPECT_EQ(csJsonCamel("Id"), "id");
    EXPECT_FALSE(csNeedsWireName("CreatedAt", "createdAt"));
    EXPECT_TRUE(csNeedsWireName("CreatedAt", "created_at"));
    EXPECT_TRUE(csNeedsWireName("Url", "URL"));
}

TEST(CSharpNames, ContractTextStaysInItsLiteral) {
    EXPECT_EQ(csString("a\"b\\c"), R"("a\"b\\c")");
    // Every C# line terminator is escaped: a raw one ends the literal.
    EXPECT_EQ(csString("x\ny\r\xE2\x80\xA8z\xC2\x85"), R"("x\ny\r\u2028z\u0085")");
    EXPECT_EQ(csString("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
    // A line break in a description starts a new /// line, never code.
    EXPECT_EQ(csDocSummary("    ", "one\ntwo\r\nthree */"),
              "    /// <summary>one\n    /// two\n    /// three */</summary>\n");
    EXPECT_EQ(csCommentText("GET\nrm -rf"), "GET rm -rf");
    // A raw literal's delimiter outruns every run of quotes in its text.
    EXPECT_EQ(csRawString(""), "\"\"");
    EXPECT_EQ(csRawString("{\"a\": \"\"}"), "\"\"\"\n{\"a\": \"\"}\n\"\"\"");
    EXPECT_EQ(csRawString("x\"\"\"y"), "\"\"\"\"\nx\"\"\"y\n\"\"\"\"");
    EXPECT_EQ(csRawString("\"\"\"\"\"\n\"\""), "\"\"\"\"\"\"\n\"\"\"\"\"\n\"\"\n\"\"\"\"\"\"");
}

TEST(CSharpNames, RouteTemplates) {
    struct Case {
        const char* path;
        const char* route;
    };
    for (const Case& c : {Case{"/users/:id", "users/{id}"}, Case{"/", ""}, Case{"", ""}, Case{"//x", "x"},
                          Case{"/orgs/:orgId/members", "orgs/{orgId}/members"},
                          Case{"/a{b}/[c]", "a{{b}}/[[c]]"},  // literal braces and brackets
                          Case{"/t/:action/:class", "t/{action2}/{class}"},  // routing reserves "action"
                          Case{"/at/10:30", "at/10:30"}}) {
        EXPECT_EQ(csRouteTemplate(c.path), c.route) << c.path;
    }
    EXPECT_EQ(csHttpAttribute("GET", "/"), "[HttpGet]");
    EXPECT_EQ(csHttpAttribute("delete", "/x/:id"), "[HttpDelete(\"x/{id}\")]");
    EXPECT_EQ(csHttpAttribute("POST", "/it's/\"q\"/b\\s"), R"([HttpPost("it's/\"q\"/b\\s")])");
    EXPECT_EQ(csHttpAttribute("TRACE\nx", "/p"), "[HttpGet(\"p\")] // TODO: unsupported method TRACE x");
    // Routing refuses a route name twice, ignoring case, the controller's
    // prefix included.
    EXPECT_EQ(csRouteTemplate("/pair/:id/to/:id/:Id", "/orgs/:id"), "pair/{id2}/to/{id3}/{Id4}");
    EXPECT_EQ(csHttpAttribute("GET", "/:orgId", "/o/:orgId"), "[HttpGet(\"{orgId2}\")]");

    const auto params = csRouteParams("/orgs/:orgId/m/:user_id/:action/:Id/:id");
    ASSERT_EQ(params.size(), 5u);
    EXPECT_EQ(params[0].Param, "OrgId");
    EXPECT_FALSE(params[0].NeedsName);
    EXPECT_EQ(params[1].Param, "UserId");
    EXPECT_TRUE(params[1].NeedsName);  // user_id is not UserId to model binding
    EXPECT_EQ(params[2].Route, "action2");
    EXPECT_EQ(params[3].Param, "Id");
    EXPECT_EQ(params[4].Param, "Id2");  // one C# name per parameter
}

TEST(CSharpNames, TypeNamesArePascalCaseAndUnique) {
    ast::AST c;
    for (const char* n : {"Task", "var", "class", "File", "User", "Task_", "IUsersService", "_", "dynamic", "account",
                          "Account", "account_2", "Account2", "account_settings", "ok"})
        c.Models.push_back(model(n, {}));
    ast::Enum role;
    role.Name = "role_kind";
    role.Values = {"a"};
    c.Enums.push_back(role);
    c.Modules.push_back(module("users", "", {}));
    const CsNames names(c);
    // Names C# or the generated code already use count as taken, and of
    // two spellings of one name the later declared gets the first free
    // number.
    EXPECT_EQ(names.Type("Task"), "Task2");
    EXPECT_EQ(names.Type("Task_"), "Task3");
    EXPECT_EQ(names.Type("File"), "File2");
    EXPECT_EQ(names.Type("account"), "Account");
    EXPECT_EQ(names.Type("Account"), "Account2");
    EXPECT_EQ(names.Type("account_2"), "Account22");
    EXPECT_EQ(names.Type("Account2"), "Account23");
    // A model keeps the name of a module's helper; the helper is renamed.
    EXPECT_EQ(names.Type("IUsersService"), "IUsersService");
    EXPECT_EQ(names.Module("users").Interface, "IUsersService2");
    EXPECT_EQ(names.Module("users").InterfaceFile, "Services/IUsersService2.cs");
    EXPECT_EQ(names.Module("users").Controller, "UsersController");
    EXPECT_EQ(names.Module("users").Service, "UsersService");
    EXPECT_EQ(names.Type("account_settings"), "AccountSettings");
    EXPECT_EQ(names.Type("var"), "Var");
    EXPECT_EQ(names.Type("class"), "Class");
    EXPECT_EQ(names.Type("dynamic"), "Dynamic");
    EXPECT_EQ(names.Type("_"), "Model");
    EXPECT_EQ(names.Type("ok"), "Ok");
    EXPECT_EQ(names.Type("User"), "User");
    EXPECT_EQ(names.Type("role_kind"), "RoleKind");
    EXPECT_EQ(names.Converter("role_kind"), "RoleKindJsonConverter");
    EXPECT_EQ(names.Type("string"), "string");
    EXPECT_TRUE(names.HasTypes());

    // Declaration order decides which one keeps the plain name: here the
    // enum, declared first.
    ast::AST d;
    d.Models.push_back(model("status", {}));
    d.Models.back().Line = 9;
    ast::Enum status;
    status.Name = "Status";
    status.Values = {"a"};
    status.Line = 2;
    d.Enums.push_back(status);
    const CsNames dn(d);
    EXPECT_EQ(dn.Type("Status"), "Status");
    EXPECT_EQ(dn.Type("status"), "Status2");
    EXPECT_FALSE(CsNames(ast::AST{}).HasTypes());
}

// A default is a constant of the field's C# type whatever its form: a float
// written as a whole number, with an exponent or as -0 is still a double.
TEST(CSharpNames, DefaultsAreLiteralsOfTheirType) {
    const ast::AST c;
    const CsNames names(c);
    struct Case {
        const char* type;
        const char* value;
        const char* literal;
    };
    for (const Case& k : {Case{"float", "100000000000000000000", "100000000000000000000.0"},
                          Case{"float", "-0", "-0.0"}, Case{"float", "1e300", "1e300"},
                          Case{"float", "1.5e-7", "1.5e-7"}, Case{"float", "2E+5", "2E+5"}, Case{"float", "0.5", "0.5"},
                          Case{"float", "1e", ""}, Case{"float", "1.", ""}, Case{"float", ".5", ""},
                          Case{"float", "1e5x", ""}, Case{"int", "-9223372036854775808", "-9223372036854775808"},
                          Case{"int", "1.5", ""}, Case{"int", "1e3", ""}, Case{"bool", "true", "true"}}) {
        EXPECT_EQ(csDefault(names, withDefault(field("x", k.type), k.value)), k.literal) << k.type << " " << k.value;
    }
}

ast::AST controllerContract() {
    ast::AST c;
    c.Models.push_back(model("User", {field("id", "uuid")}));
    ast::Action create = action("create", "POST", "/");
    create.Input = "User";
    create.Output = "User";
    ast::Action list = action("list", "GET", "/list");
    list.Output = "User";
    list.OutputArray = true;
    ast::Action get = action("get", "GET", "/:id");
    get.Output = "User";
    ast::Action name = action("name", "GET", "/name");
    name.Output = "string";
    ast::Action issue = action("issue", "POST", "/issue");
    issue.Output = "uuid";
    c.Modules.push_back(module("Members", "/orgs/:orgId",
                               {create, list, get, action("ping", "POST", "/ping"), action("touch", "GET", "/touch"),
                                action("drop", "DELETE", "/:id"), action("ok", "PUT", "/ok"), name, issue,
                                action("not_found", "GET", "/nf"), action("user", "GET", "/me")}));
    return c;
}

TEST(CSharpEmitter, ControllerRoutesAndResults) {
    const auto tree = renderBackend("csharp", controllerContract());
    const std::string& ctl = file(tree, "Controllers/MembersController.cs");
    const std::string& svc = file(tree, "Services/IMembersService.cs");
    // The prefix is the controller's route, its parameters in braces; no
    // action template is absolute.
    EXPECT_TRUE(has(ctl, "[Route(\"orgs/{orgId}\")]\npublic class MembersController"));
    // Nothing but the route is bound by ASP.NET Core: the body is read by
    // the generated reader, after a check of its media type.
    EXPECT_TRUE(has(ctl, "    [HttpPost]\n    public async Task<IActionResult> Create([FromRoute] string OrgId)\n"
                         "    {\n"
                         "        OrgId = global::ZarnGenerated.Runtime.ZarnRead.PathParam(this.HttpContext, 2, "
                         "OrgId);\n"
                         "        if (!global::ZarnGenerated.Runtime.ZarnRead.IsJson(this.Request))\n"
                         "            return global::ZarnGenerated.Runtime.ZarnResults.Error(415, \"unsupported media type\");\n"));
    EXPECT_TRUE(has(ctl, "            global::ZarnGenerated.Runtime.ZarnReaders.ReadUser(body.RootElement, \"\", problems, "
                         "out input);\n        if (problems.Count > 0)\n"
                         "            return global::ZarnGenerated.Runtime.ZarnResults.Invalid(problems);\n"));
    // Each path parameter is decoded from its own segment of the raw target.
    EXPECT_TRUE(has(ctl, "[HttpGet(\"{id}\")]\n    public async Task<IActionResult> Get([FromRoute] string OrgId, "
                         "[FromRoute] string Id)\n    {\n"
                         "        OrgId = global::ZarnGenerated.Runtime.ZarnRead.PathParam(this.HttpContext, 2, OrgId);\n"
                         "        Id = global::ZarnGenerated.Runtime.ZarnRead.PathParam(this.HttpContext, 3, Id);\n        try\n"));
    EXPECT_TRUE(has(ctl, "var result = await _service.Get(OrgId, Id);\n            return Ok(result);"));
    EXPECT_TRUE(has(svc, "    Task<User> Get(string OrgId, string Id);\n"));
    EXPECT_TRUE(has(svc, "    Task<List<User>> List(string OrgId);\n"));
    EXPECT_TRUE(has(ctl, "var result = await _service.Create(OrgId, input);\n            return StatusCode(201, result);"));
    // A plain Task is awaited, and the answer has no body.
    EXPECT_TRUE(has(ctl, "            await _service.Ping(OrgId);\n            return StatusCode(201);\n"));
    EXPECT_TRUE(has(ctl, "            await _service.Touch(OrgId);\n            return Ok();\n"));
    EXPECT_TRUE(has(ctl, "            await _service.Drop(OrgId, Id);\n            return NoContent();\n"));
    // A text result is JSON too, not text/plain.
    EXPECT_TRUE(has(ctl, "await _service.Name(OrgId);\n            return new JsonResult(result);\n"));
    EXPECT_TRUE(has(ctl, "await _service.Issue(OrgId);\n            return new JsonResult(result) { StatusCode = 201 };\n"));
    // An action named like a helper the controller calls is renamed.
    EXPECT_TRUE(has(svc, "    Task Ok2(string OrgId);\n"));
    EXPECT_TRUE(has(ctl, "await _service.Ok2(OrgId);\n            return Ok();"));
    // ...and so is one named like any other member of ControllerBase.
    EXPECT_TRUE(has(svc, "    Task NotFound2(string OrgId);\n"));
    EXPECT_TRUE(has(svc, "    Task User2(string OrgId);\n"));
    // A service error answers its own status.
    EXPECT_TRUE(has(ctl, "catch (ServiceException e)\n        {\n            return StatusCode(e.Status, new { error = "
                         "e.Message });"));
    // Any other failure is logged and answered without its text.
    EXPECT_TRUE(has(ctl, "LoggerExtensions.LogError(_logger, e, \"{Action} failed\", \"Members.get\");\n"
                         "            return global::ZarnGenerated.Runtime.ZarnResults.Internal();"));
    EXPECT_FALSE(has(ctl, "StatusCode(500, new { error = e.Message })"));
    EXPECT_TRUE(has(file(tree, "Services/ServiceException.cs"), "public class ServiceException : Exception"));
}

TEST(CSharpEmitter, RecordsKeepContractNamesAndDefaultsOnTheWire) {
    ast::AST c;
    ast::Enum phase;
    phase.Name = "Phase";
    phase.Values = {"in_progress", "inProgress", "done"};
    c.Enums.push_back(phase);
    c.Models.push_back(model("Base", {field("name", "string"), withDefault(field("phase", "Phase"), "in_progress"),
                                      optional(field("due_date", "date")), field("createdAt", "datetime"),
                                      array(mapOf("attrs", "int")), withDefault(field("label", "string"), "\"a\\b\"")}));
    c.Models.push_back(model("Admin", {field("level", "int")}, "Base"));
    c.Models.push_back(
        model("Message", {field("message", "string"), field("to_string", "string"), field("__proto__", "string"),
                          field("equalityContract", "string"), field("clone", "string")}));
    const auto tree = renderBackend("csharp", c);

    const std::string& base = file(tree, "Models/Base.cs");
    EXPECT_TRUE(has(base, "    string Name,\n"));
    EXPECT_TRUE(has(base, "    Phase Phase = Phase.InProgress,\n"));
    EXPECT_TRUE(has(base, "    [property: JsonPropertyName(\"due_date\"), JsonIgnore(Condition = "
                          "JsonIgnoreCondition.WhenWritingNull)] DateOnly? DueDate = null,\n"));
    EXPECT_TRUE(has(base, "    DateTimeOffset CreatedAt = default,\n"));
    // A list of maps stays a list; a required reference after a default
    // stays required.
    EXPECT_TRUE(has(base, "    [System.ComponentModel.DataAnnotations.Required(AllowEmptyStrings = true)] "
                          "List<Dictionary<string, long>> Attrs = default!,\n"));
    EXPECT_TRUE(has(base, "    string Label = \"a\\\\b\"\n);\n"));

    // A derived model is a record that hands the parent its parameters.
    const std::string& admin = file(tree, "Models/Admin.cs");
    EXPECT_TRUE(has(admin, "public record Admin(\n    string Name,\n"));
    EXPECT_TRUE(has(admin, "    long Level = default\n) : Base(Name, Phase, DueDate, CreatedAt, Attrs, Label);\n"));
    EXPECT_FALSE(has(admin, "JsonPropertyName(\"due_date\")"));  // the parent's property carries it
    EXPECT_FALSE(has(admin, "class"));

    // No member may be named like its record or a record's own members.
    const std::string& msg = file(tree, "Models/Message.cs");
    EXPECT_TRUE(has(msg, "[property: JsonPropertyName(\"message\")] string Message2,\n"));
    EXPECT_TRUE(has(msg, "[property: JsonPropertyName(\"to_string\")] string ToString2,\n"));
    EXPECT_TRUE(has(msg, "[property: JsonPropertyName(\"__proto__\")] string Proto,\n"));
    EXPECT_TRUE(has(msg, "[property: JsonPropertyName(\"equalityContract\")] string EqualityContract2,\n"));
    EXPECT_TRUE(has(msg, "[property: JsonPropertyName(\"clone\")] string Clone2\n"));  // C# refuses Clone

    // Enum values travel as written, members are unique.
    const std::string& en = file(tree, "Models/Phase.cs");
    EXPECT_TRUE(has(en, "[JsonConverter(typeof(PhaseJsonConverter))]\npublic enum Phase\n"));
    EXPECT_TRUE(has(en, "    InProgress,\n"));
    EXPECT_TRUE(has(en, "    InProgress2,\n"));
    EXPECT_TRUE(has(en, "case \"in_progress\": return Phase.InProgress;"));
    EXPECT_TRUE(has(en, "case Phase.InProgress2: writer.WriteStringValue(\"inProgress\"); return;"));
    EXPECT_FALSE(has(en, "JsonStringEnumConverter"));
}

// A child that narrows a parent's string to an enum, or changes a field's
// optionality, declares every field itself: C# gives a record's property one
// type, and two properties of one wire name would both be written. A
// property it takes over is not named like the child; its children extend
// it as usual.
TEST(CSharpEmitter, RedeclaredFieldsTakeTheParentsPlace) {
    ast::AST c;
    ast::Enum zone;
    zone.Name = "Zone";
    zone.Values = {"a"};
    c.Enums.push_back(zone);
    c.Models.push_back(model("LogEntry", {field("type", "string"), field("limit", "int"),
                                          optional(field("cursor", "string")), field("AuditEntry", "string")}));
    c.Models.push_back(model("AuditEntry",
                             {field("type", "Zone"), optional(field("limit", "int")), field("cursor", "string"),
                              field("extra", "bool")},
                             "LogEntry"));
    c.Models.push_back(model("Deep", {field("depth", "int")}, "AuditEntry"));
    const auto tree = renderBackend("csharp", c);
    EXPECT_TRUE(has(file(tree, "Models/AuditEntry.cs"),
                    "public record AuditEntry(\n    Zone Type,\n"
                    "    [property: JsonIgnore(Condition = JsonIgnoreCondition.WhenWritingNull)] long? Limit,\n"
                    "    string Cursor,\n    [property: JsonPropertyName(\"AuditEntry\")] string AuditEntry2,\n"
                    "    bool Extra\n);\n"));
    EXPECT_TRUE(has(file(tree, "Models/Deep.cs"),
                    "    long Depth\n) : AuditEntry(Type, Limit, Cursor, AuditEntry2, Extra);\n"));
    // The reader looks each field up once, as the child types it.
    const std::string& readers = file(tree, "Runtime/ZarnReaders.cs");
    const auto from = readers.find("public static bool ReadAuditEntry(");
    const auto to = readers.find("public static bool", from + 1);
    ASSERT_NE(from, std::string::npos);
    const std::string reader = readers.substr(from, to - from);
    std::size_t lookups = 0;
    for (auto at = reader.find("TryGetProperty(\"type\""); at != std::string::npos;
         at = reader.find("TryGetProperty(\"type\"", at + 1))
        ++lookups;
    EXPECT_EQ(lookups, 1u);
    EXPECT_TRUE(has(reader, "ZarnReaders.ReadZone(v,"));
    EXPECT_FALSE(has(reader, "ZarnRead.Missing(ZarnRead.Field(path, \"limit\")"));
}

// A model named like a module's helper keeps its name; the interface and
// the README's service class take the number, and every file spells them
// alike.
TEST(CSharpEmitter, HelpersYieldTheirNamesToModels) {
    ast::AST c;
    c.Models.push_back(model("IWidgetsService", {field("id", "int")}));
    c.Models.push_back(model("WidgetsService", {field("id", "int")}));
    ast::Action get = action("get_item", "GET", "/:id");
    get.Output = "IWidgetsService";
    ast::Action twin = action("getItem", "GET", "/by/:name");
    twin.Output = "WidgetsService";
    c.Modules.push_back(module("Widgets", "/w", {get, twin}));
    const auto tree = renderBackend("csharp", c);
    EXPECT_TRUE(has(file(tree, "Models/IWidgetsService.cs"), "public record IWidgetsService("));
    EXPECT_TRUE(has(file(tree, "Services/IWidgetsService2.cs"),
                    "public interface IWidgetsService2\n{\n    Task<IWidgetsService> GetItem(string Id);\n\n"
                    "    Task<WidgetsService> GetItem2(string Name);\n"));
    EXPECT_TRUE(has(file(tree, "Controllers/WidgetsController.cs"), "private readonly IWidgetsService2 _service;"));
    const auto readme = csharpReadme(c, emitter::ReadmeContext{});
    EXPECT_TRUE(has(readme.Body, "public class WidgetsService2 : IWidgetsService2\n"));
    EXPECT_TRUE(has(readme.Body, "builder.Services.AddSingleton<IWidgetsService2, WidgetsService2>();\n"));

    // The README's opening says which files are zarn's and that the user's
    // wiring beside the project file is kept, as its wiring steps do.
    const std::string whole = cli::generatedReadme(c, &testsupport::backendNamed("csharp"), nullptr, "generated");
    EXPECT_EQ(whole.rfind("# Generated by Zarn\n\n> \xe2\x9a\xa0\xef\xb8\x8f **DO NOT EDIT** zarn's files: this README, "
                          "`.zarn-manifest.json` and every file that starts with `AUTO-GENERATED BY ZARN",
                          0),
              0u)
        << whole.substr(0, 300);
    EXPECT_FALSE(has(whole, "this entire directory"));
    EXPECT_TRUE(has(whole, "> Your own files (`Program.cs`, your services and hooks) go beside "
                           "`ZarnGenerated.csproj` and are kept"));
    EXPECT_TRUE(has(whole, "- yours, never written, replaced or removed: every other file of the folder"));
}

TEST(CSharpEmitter, FieldsOnlyRecordKeepsThePlainForm) {
    ast::AST c;
    c.Models.push_back(model("Point", {field("x", "float"), field("y", "float")}, "", "A <point> & more\nsecond"));
    c.Models.push_back(model("Empty", {}));
    const auto tree = renderBackend("csharp", c);
    EXPECT_EQ(file(tree, "Models/Point.cs"),
              "// AUTO-GENERATED BY ZARN \xE2\x80\x94 DO NOT EDIT\n\nnamespace ZarnGenerated.Models;\n\n"
              "/// <summary>A <point> & more\n/// second</summary>\npublic record Point(\n    double X,\n    double Y\n);\n");
    EXPECT_TRUE(has(file(tree, "Models/Empty.cs"), "public record Empty(\n);\n"));
}

// PathFailingSink refuses the files under one path prefix.
class PathFailingSink final : public emitter::OutputSink {
public:
    explicit PathFailingSink(std::string prefix) : prefix_(std::move(prefix)) {}
    Status Write(std::string_view path, std::string content) override {
        if (path.substr(0, prefix_.size()) == prefix_) return errorf("cannot write {}", path);
        return inner_.Write(path, std::move(content));
    }
    Status WriteIfAbsent(std::string_view path, std::string content) override { return Write(path, std::move(content)); }

private:
    std::string prefix_;
    emitter::MemorySink inner_;
};

TEST(CSharpEmitter, ErrorsNameTheirStep) {
    ast::AST c = controllerContract();
    ast::Enum role;
    role.Name = "Role";
    role.Values = {"a"};
    c.Enums.push_back(role);
    struct Case {
        const char* prefix;
        const char* message;
    };
    for (const Case& k : {Case{"Models/Role", "models: enum Role: cannot write Models/Role.cs"},
                          Case{"Models/User", "models: model User: cannot write Models/User.cs"},
                          Case{"Services/IMembers", "service interface Members: cannot write Services/IMembersService.cs"},
                          Case{"Controllers/", "controller Members: cannot write Controllers/MembersController.cs"},
                          Case{"ZarnGenerated", "cannot write ZarnGenerated.csproj"}}) {
        PathFailingSink sink(k.prefix);
        auto st = testsupport::backendNamed("csharp").Emit(c, emitter::ModuleSelection::all(), sink, {});
        ASSERT_FALSE(st.ok()) << k.prefix;
        EXPECT_EQ(st.error().message(), k.message);
    }
}

// ASP.NET Core refuses a route template that begins with "~x" and reads one
// that begins with "~/" as a route of its own; leading slashes are dropped
// first, so Check reports such a first segment at its module's or action's
// line.
TEST(CSharpEmitter, RouteTemplatesBeginningWithATildeAreReported) {
    struct Case {
        const char* prefix;
        const char* path;
        const char* message;  // empty: renders
        std::int64_t line;
    };
    for (const Case& k :
         {Case{"/~x/a", "/y", "module \"M\": the prefix \"/~x/a\" would begin its ASP.NET Core route template with "
                             "\"~\"; rename its first segment", 3},
          Case{"", "//~/y", "module \"M\", action \"get\": the path \"//~/y\" would begin its ASP.NET Core route "
                            "template with \"~\"; rename its first segment", 7},
          Case{"/a", "/~y", "module \"M\", action \"get\": the path \"/~y\" would begin its ASP.NET Core route "
                            "template with \"~\"; rename its first segment", 7},
          Case{"/a~", "/b/~y", "", 0},
          // a controller without actions still carries the prefix's [Route]
          Case{"/~x", "", "module \"M\": the prefix \"/~x\" would begin its ASP.NET Core route template with "
                          "\"~\"; rename its first segment", 3}}) {
        SCOPED_TRACE(k.path);
        ast::AST c;
        std::vector<ast::Action> actions;
        if (*k.path != '\0') actions.push_back(testsupport::action("get", "GET", k.path));
        c.Modules.push_back(testsupport::module("M", k.prefix, actions));
        if (!c.Modules.back().Actions.empty()) c.Modules.back().Actions.back().Line = 7;
        c.Modules.back().Line = 3;
        c.Modules.back().SourceFile = "api.zarn";
        const auto& backend = testsupport::backendNamed("csharp");
        const auto found = backend.Check(c);
        if (*k.message == '\0') {
            EXPECT_TRUE(found.empty());
        } else {
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].Message, k.message);
            EXPECT_EQ(found[0].File, "api.zarn");
            EXPECT_EQ(found[0].Line, k.line);
        }
    }
}

// Two actions whose routes ASP.NET Core routing cannot tell apart (it
// ignores case and a trailing "/") would both fail every request as
// ambiguous: Check reports the later one at its line.
TEST(CSharpEmitter, RoutesRoutingCannotTellApartAreReported) {
    struct Case {
        const char* method2;
        const char* path1;
        const char* path2;
        bool reported;
    };
    for (const Case& k : {Case{"GET", "/Items", "/items", true}, Case{"GET", "/items", "/items/", true},
                          Case{"GET", "/items", "/items", true}, Case{"GET", "", "/", true},
                          Case{"GET", "/x/:id", "/X/:id", true}, Case{"POST", "/items", "/Items", false},
                          Case{"GET", "/:id", "/new", false}, Case{"GET", "/a{b}", "/a{c}", false}}) {
        SCOPED_TRACE(std::string(k.path1) + " " + k.path2);
        ast::AST c;
        ast::Action second = testsupport::action("two", k.method2, k.path2);
        second.Line = 9;
        c.Modules.push_back(testsupport::module("M", "/m", {testsupport::action("one", "GET", k.path1), second}));
        c.Modules.back().SourceFile = "api.zarn";
        const auto found = testsupport::backendNamed("csharp").Check(c);
        if (!k.reported) {
            EXPECT_TRUE(found.empty()) << found.front().Message;
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].File, "api.zarn");
        EXPECT_EQ(found[0].Line, 9);
        EXPECT_TRUE(has(found[0].Message, "module \"M\", action \"two\": GET \"/m" + std::string(k.path2) +
                                              "\" is the route of module \"M\", action \"one\""))
            << found[0].Message;
    }
}

// The server embeds the document zarn openapi exports and maps GET at the
// configured path beside the controllers; "serve": false leaves both out.
TEST(CSharpEmitter, OpenApiDocumentIsServedWhereTheConfigurationSays) {
    const ast::AST c = controllerContract();
    for (const char* serve : {"/openapi.json", "/docs/v1/api.json", ""}) {
        SCOPED_TRACE(serve);
        emitter::EmitOptions options;
        options.OpenAPI.Serve = serve;
        options.OpenAPI.Description = "say \"\"\" and {x}";
        emitter::MemorySink sink;
        ASSERT_TRUE(testsupport::backendNamed("csharp").Emit(c, emitter::ModuleSelection::all(), sink, options).ok());
        const auto tree = sink.Tree();
        const std::string& server = file(tree, "Runtime/ZarnServer.cs");
        if (*serve == '\0') {
            EXPECT_EQ(tree.count("Runtime/ZarnOpenApi.cs"), 0u);
            EXPECT_FALSE(has(server, "ZarnOpenApi")) << server;
            EXPECT_FALSE(has(server, "MapGet")) << server;
            continue;
        }
        const std::string& doc = file(tree, "Runtime/ZarnOpenApi.cs");
        EXPECT_TRUE(has(doc, "public const string ServePath = \"" + std::string(serve) + "\";\n")) << doc;
        EXPECT_TRUE(has(doc, "public const string Document = \"\"\"\n" +
                                 openapi::BuildOpenAPISpec(c, options.OpenAPI) + "\n\"\"\";\n"))
            << doc;
        // Mapped by MapZarn itself, before the controllers, with no hook.
        const auto mapped = server.find("        app.MapGet(ZarnOpenApi.ServePath, new RequestDelegate(ServeOpenApi));\n");
        ASSERT_NE(mapped, std::string::npos) << server;
        EXPECT_LT(mapped, server.find("app.MapControllers();"));
        EXPECT_TRUE(has(server, "context.Response.ContentType = \"application/json\";")) << server;
    }
}

// Routing matches paths ignoring case and a trailing "/", and cannot serve
// an empty, "." or ".." segment: such a document path fails the run.
TEST(CSharpEmitter, OpenApiPathsRoutingCannotServeFail) {
    struct Case {
        std::string serve;
        std::string method;
        std::string path;
        std::string message;  // empty: renders
    };
    auto unservable = [](const std::string& serve) {
        return "the OpenAPI document's path \"" + serve +
               "\" has an empty, \".\" or \"..\" segment, which ASP.NET Core routing cannot serve; change "
               "{\"openapi\": {\"serve\": ...}} in zarn.config.json";
    };
    const std::vector<Case> cases = {
        {"/m/openapi.json", "GET", "/OpenAPI.json/",
         "module \"M\", action \"get\": GET /m/OpenAPI.json/ is the path ASP.NET Core routing also matches for the "
         "OpenAPI document at /m/openapi.json (it ignores case and a trailing \"/\"); move one of them"},
        {"/m/openapi.json", "POST", "/openapi.json", ""},
        {"/m/openapi.json", "GET", "/:name", ""},
        {"", "GET", "/openapi.json", ""},
        {"/docs/", "GET", "/x", ""},
        {"/a//openapi.json", "GET", "/x", unservable("/a//openapi.json")},
        {"/a/./openapi.json", "GET", "/x", unservable("/a/./openapi.json")},
        {"/a/..", "GET", "/x", unservable("/a/..")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.serve + " " + k.method + " " + k.path);
        ast::AST c;
        c.Modules.push_back(module("M", "/m", {action("get", k.method, k.path)}));
        emitter::EmitOptions options;
        options.OpenAPI.Serve = k.serve;
        emitter::MemorySink sink;
        auto st = testsupport::backendNamed("csharp").Emit(c, emitter::ModuleSelection::all(), sink, options);
        if (k.message.empty()) {
            EXPECT_TRUE(st.ok());
        } else {
            ASSERT_FALSE(st.ok());
            EXPECT_EQ(st.error().message(), k.message);
        }
    }
}

// A contract whose actions name middleware: two hooks on one action, one on
// another, none on a third, and names that give one interface.
ast::AST guardedContract() {
    ast::AST c;
    c.Models.push_back(model("Health", {field("ok", "bool")}));
    ast::Action both = action("both", "POST", "/both");
    both.Input = "Health";
    both.Middleware = {"Auth", "audit_log"};
    ast::Action audited = action("audited", "GET", "/audited");
    audited.Middleware = {"audit_log"};
    ast::Action twin = action("twin", "GET", "/twin");
    twin.Middleware = {"AuditLog", "Zarn"};
    c.Modules.push_back(module("Guarded", "/g", {both, audited, action("open", "GET", "/open"), twin}));
    return c;
}

TEST(CSharpEmitter, MiddlewareRunsOnTheActionsThatNameIt) {
    const auto tree = renderBackend("csharp", guardedContract());
    const std::string& ctl = file(tree, "Controllers/GuardedController.cs");
    const std::string hooks = "global::ZarnGenerated.Middleware.";
    // The hooks of an action, in the contract's order, on that action only.
    EXPECT_TRUE(has(ctl, "[HttpPost(\"both\")]\n    [" + hooks + "ZarnMiddleware(typeof(" + hooks +
                             "IAuthMiddleware), typeof(" + hooks + "IAuditLogMiddleware))]\n    public async Task<IActionResult> Both()"));
    EXPECT_TRUE(has(ctl, "[HttpGet(\"audited\")]\n    [" + hooks + "ZarnMiddleware(typeof(" + hooks +
                             "IAuditLogMiddleware))]\n    public async Task<IActionResult> Audited()"));
    EXPECT_TRUE(has(ctl, "[HttpGet(\"open\")]\n    public async Task<IActionResult> Open()"));
    // Two names of one interface, and a name that would take the base's.
    EXPECT_TRUE(has(ctl, "typeof(" + hooks + "IAuditLogMiddleware2), typeof(" + hooks + "IZarnMiddleware2))]"));
    EXPECT_TRUE(has(file(tree, "Middleware/IAuthMiddleware.cs"), "public interface IAuthMiddleware : IZarnMiddleware\n"));
    EXPECT_EQ(tree.count("Middleware/IAuditLogMiddleware2.cs"), 1u);
    // The list MapZarn checks at start-up holds every name once.
    EXPECT_TRUE(has(file(tree, "Middleware/ZarnMiddlewareHooks.cs"),
                    "        (\"Auth\", typeof(IAuthMiddleware)),\n        (\"audit_log\", typeof(IAuditLogMiddleware)),\n"
                    "        (\"AuditLog\", typeof(IAuditLogMiddleware2)),\n        (\"Zarn\", typeof(IZarnMiddleware2)),\n    };"));
    EXPECT_TRUE(has(file(tree, "Runtime/ZarnServer.cs"), "if (!registered.IsService(hook.Hook)) missing.Add(hook);"));
    // The filter runs before binding, and a missing hook closes the action.
    const std::string& filter = file(tree, "Middleware/ZarnMiddleware.cs");
    EXPECT_TRUE(has(filter, "public sealed class ZarnMiddlewareAttribute : Attribute, IAsyncResourceFilter"));
    EXPECT_TRUE(has(filter, "is not IZarnMiddleware hook)"));
    EXPECT_TRUE(has(filter, "context.Result = ZarnResults.Internal();\n                return;"));

    // The README registers a hook per name, each refusing until written.
    const auto readme = csharpReadme(guardedContract(), emitter::ReadmeContext{});
    EXPECT_TRUE(has(readme.Body, "builder.Services.AddSingleton<IAuditLogMiddleware2, AuditLogMiddleware2>();\n"));
    EXPECT_TRUE(has(readme.Body, "// AuthMiddleware.cs\nusing ZarnGenerated.Middleware;"));
    EXPECT_TRUE(has(readme.Body, "MiddlewareRefusal.Error(501, \"not implemented\")"));

    // Without middleware the list is empty and no action has a filter.
    const auto plain = renderBackend("csharp", controllerContract());
    EXPECT_TRUE(has(file(plain, "Middleware/ZarnMiddlewareHooks.cs"), "All = Array.Empty<(string, Type)>();"));
    EXPECT_FALSE(has(file(plain, "Controllers/MembersController.cs"), "ZarnMiddleware"));
}

TEST(CSharpEmitter, ReadersKeepAbsentNullAndDefaultsApart) {
    ast::AST c;
    ast::Enum level;
    level.Name = "Level";
    level.Values = {"low", "in_progress"};
    c.Enums.push_back(level);
    c.Models.push_back(model("Kid", {field("s", "string")}));
    c.Models.push_back(model("Probe", {field("n", "int"), withDefault(field("def", "int"), "7"),
                                       withDefault(field("lvl", "Level"), "in_progress"), optional(field("opt", "string")),
                                       array(field("kids", "Kid")), array(mapOf("attrs", "int")),
                                       optional(mapOf("labels", "string"))}));
    c.Models.push_back(model("Q", {optional(field("n", "int")), field("must", "date"), optional(field("lvl", "Level")),
                                   optional(array(field("tags", "string"))), optional(field("kid", "Kid"))}));
    ast::Action list = action("list", "GET", "/");
    list.Query = "Q";
    c.Modules.push_back(module("P", "", {list}));
    const auto tree = renderBackend("csharp", c);
    const std::string& r = file(tree, "Runtime/ZarnReaders.cs");
    // A required field that is missing is a problem under its wire name.
    EXPECT_TRUE(has(r, "        long f0 = default;\n        if (element.TryGetProperty(\"n\", out v))\n"
                       "            ok &= ZarnRead.Int(v, ZarnRead.Field(path, \"n\"), problems, out f0);\n"
                       "        else\n            ok &= ZarnRead.Missing(ZarnRead.Field(path, \"n\"), problems, \"int\");\n"));
    // A default is taken only when the field is absent: a sent null still
    // goes through the reader, which refuses it.
    EXPECT_TRUE(has(r, "        long f1 = 7;\n        if (element.TryGetProperty(\"def\", out v))\n"
                       "            ok &= ZarnRead.Int(v, ZarnRead.Field(path, \"def\"), problems, out f1);\n        // lvl\n"));
    EXPECT_TRUE(has(r, "global::ZarnGenerated.Models.Level f2 = global::ZarnGenerated.Models.Level.InProgress;\n"));
    // An optional field stays null (absent) unless sent.
    EXPECT_TRUE(has(r, "        string? f3 = null;\n        if (element.TryGetProperty(\"opt\", out v))\n        {\n"
                       "            ok &= ZarnRead.Str(v, ZarnRead.Field(path, \"opt\"), problems, out var o3);\n"
                       "            f3 = o3;\n        }\n"));
    // Lists and maps read each item under its own path.
    EXPECT_TRUE(has(r, "ZarnRead.ListOf<global::ZarnGenerated.Models.Kid>(v, ZarnRead.Field(path, \"kids\"), problems, "
                       "\"a list of Kid\", ZarnReaders.ReadKid, out f4)"));
    EXPECT_TRUE(has(r, "ZarnRead.ListOf<Dictionary<string, long>>(v, ZarnRead.Field(path, \"attrs\"), problems, "
                       "\"a list of Map<string, int>\", (JsonElement x, string xp, List<ZarnProblem> xs, out "
                       "Dictionary<string, long> xv) => ZarnRead.MapOf<long>(x, xp, xs, \"a map of int\", ZarnRead.Int, "
                       "out xv), out f5)"));
    // An enum is one of its values as written.
    EXPECT_TRUE(has(r, "            case \"in_progress\":\n                value = global::ZarnGenerated.Models.Level.InProgress;"));
    // Queries: typed, required ones reported, lists from repeated keys, a
    // model refused when sent.
    EXPECT_TRUE(has(r, "if (!ZarnRead.Query<long>(query, \"n\", problems, \"int\", ZarnRead.IntText, out var o0, out var p0))"));
    EXPECT_TRUE(has(r, "        else if (p1)\n            f1 = o1;\n        else\n"
                       "            ok &= ZarnRead.Missing(\"must\", problems, \"date\");\n"));
    EXPECT_TRUE(has(r, "ZarnRead.Query<global::ZarnGenerated.Models.Level>(query, \"lvl\", problems, "
                       "\"one of the values of Level\", ZarnReaders.TextLevel,"));
    EXPECT_TRUE(has(r, "ZarnRead.QueryList<string>(query, \"tags\", problems, \"string\", ZarnRead.StrText,"));
    EXPECT_TRUE(has(r, "ok &= ZarnRead.QueryUnreadable(query, \"kid\", problems, \"Kid\");"));
    // The service receives the typed query.
    EXPECT_TRUE(has(file(tree, "Services/IPService.cs"), "    Task List(Q query);\n"));
    EXPECT_TRUE(has(file(tree, "Controllers/PController.cs"),
                    "global::ZarnGenerated.Runtime.ZarnReaders.QueryQ(global::ZarnGenerated.Runtime.ZarnRead.ParseQuery("
                    "this.Request.QueryString.Value), problems, out var query);"));
}

TEST(CSharpEmitter, PathParametersKnowTheirSegment) {
    ast::AST c;
    c.Modules.push_back(module("Files", "/orgs/:orgId", {action("get", "GET", "/files/:name/v:rev")}));
    const auto tree = renderBackend("csharp", c);
    const std::string& ctl = file(tree, "Controllers/FilesController.cs");
    EXPECT_TRUE(has(ctl, "OrgId = global::ZarnGenerated.Runtime.ZarnRead.PathParam(this.HttpContext, 2, OrgId);\n"
                         "        Name = global::ZarnGenerated.Runtime.ZarnRead.PathParam(this.HttpContext, 4, Name);\n        try"));
    // A parameter sharing its segment keeps routing's value.
    EXPECT_FALSE(has(ctl, "Rev = "));
}

TEST(CSharpEmitter, Selection) {
    ast::AST c = controllerContract();
    c.Modules.push_back(module("user_profile", "", {}));
    const auto tree = renderBackend("csharp", c, emitter::ModuleSelection::only({"user_profile"}));
    EXPECT_EQ(tree.count("Controllers/MembersController.cs"), 0u);
    EXPECT_EQ(file(tree, "Services/IUser_profileService.cs").find("public interface IUser_profileService\n{\n}\n") !=
                  std::string::npos,
              true);
    EXPECT_TRUE(has(file(tree, "Controllers/User_profileController.cs"), "_logger = logger;\n    }\n}\n"));
    // The whole contract's files come every run.
    for (const char* path : {"Models/User.cs", "ZarnGenerated.csproj", "Runtime/ZarnReaders.cs", "Runtime/ZarnRead.cs",
                             "Runtime/ZarnServer.cs", "Middleware/ZarnMiddleware.cs", "Middleware/ZarnMiddlewareHooks.cs"})
        EXPECT_EQ(tree.count(path), 1u) << path;
}

}  // namespace
}  // namespace zarn::csharp
