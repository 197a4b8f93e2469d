// The Java backend: whole trees against golden files, plus targeted checks
// of the rules that matter (names, keywords, escaping, collisions, the
// handler forms, step errors).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "backends/java/java.h"
#include "backends/java/names.h"
#include "cli/commands.h"
#include "contract/ast.h"
#include "contract/loader.h"
#include "emitter/emitter.h"
#include "openapi/openapi.h"
#include "test_support.h"

namespace zarn::java {
namespace {

using testsupport::action;
using testsupport::array;
using testsupport::field;
using testsupport::mapOf;
using testsupport::model;
using testsupport::module;
using testsupport::numbered;
using testsupport::optional;
using testsupport::withDefault;

const emitter::BackendEmitter& backend() { return testsupport::backendNamed("java"); }

std::map<std::string, std::string> render(const ast::AST& c,
                                          const emitter::ModuleSelection& s = emitter::ModuleSelection::all()) {
    return testsupport::renderBackend("java", c, s);
}

bool hasLine(const std::string& text, const std::string& line) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l == line) return true;
    return false;
}

TEST(JavaNames, CaseConversion) {
    struct Case {
        const char* in;
        const char* snake;
        const char* camel;
    };
    const Case cases[] = {
        {"created_at", "created_at", "createdAt"}, {"CreatedAt", "created_at", "createdAt"},
        {"createdAt", "created_at", "createdAt"},  {"userID", "user_id", "userId"},
        {"GetById", "get_by_id", "getById"},       {"ID", "id", "id"},
        {"XMLParser", "xmlparser", "xmlparser"},   {"line2Text", "line2_text", "line2Text"},
        {"user_Id", "user_id", "userId"},          {"__", "", "__"},
        {"_a__b_", "a_b", "aB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(toSnakeCaseJava(c.in), c.snake);
        EXPECT_EQ(javaCamelField(c.in), c.camel);
    }
    EXPECT_EQ(capitalize("users"), "Users");
    EXPECT_EQ(capitalize(""), "");
}

TEST(JavaNames, KeywordsObjectMembersAndCollisions) {
    for (const char* word : {"long", "class", "public", "package", "new", "default", "true", "_"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(javaMemberName(word), std::string(word) + "_");
    }
    for (const char* member : {"hashCode", "toString", "clone", "finalize", "getClass", "notify", "notifyAll", "wait"}) {
        SCOPED_TRACE(member);
        EXPECT_EQ(javaMemberName(member), std::string(member) + "_");
    }
    EXPECT_EQ(javaMemberName("record"), "record");  // only restricted, fine as a member
    EXPECT_EQ(javaMemberName("_1"), "_1");            // camel case alone would leave 1
    EXPECT_EQ(javaPathParams("/a/:_1")[0].Java, "_1");

    // Two contract names, one Java name: the second gets a number.
    auto m = model("M", {field("user_id", "string"), field("userId", "string"), field("class", "string"),
                         field("class_", "string")});
    EXPECT_EQ(javaFieldNames(m), (std::vector<std::string>{"userId", "userId2", "class_", "class_2"}));

    // Names that are built-in properties elsewhere are plain fields here;
    // only Object's members move aside, and the wire keeps every name.
    auto keys = model("Keys", {field("__proto__", "string"), field("proto", "string"), field("constructor", "string"),
                               field("toString", "string"), field("to_string", "string"), field("hashCode", "int"),
                               field("valueOf", "int"), field("equals", "bool")});
    EXPECT_EQ(javaFieldNames(keys), (std::vector<std::string>{"proto", "proto2", "constructor", "toString_",
                                                              "toString_2", "hashCode_", "valueOf", "equals"}));
    ast::AST keysContract;
    keysContract.Models.push_back(keys);
    const std::string record = render(keysContract).at("models/Keys.java");
    for (const char* line : {R"(    @JsonProperty("__proto__") @NotNull String proto,)",
                             R"(    @JsonProperty("toString") @NotNull String toString_,)",
                             R"(    @JsonProperty("to_string") @NotNull String toString_2,)",
                             R"(    @JsonProperty("hashCode") @NotNull Long hashCode_,)", "    @NotNull Long valueOf,"})
        EXPECT_TRUE(hasLine(record, line)) << line << "\n" << record;

    // Path parameters never take a handler's own names, and one named twice
    // is bound once.
    auto params = javaPathParams("/orgs/:orgId/:body/:result/:class/:orgId/:org_id");
    std::vector<std::string> java, raw;
    for (const auto& p : params) {
        raw.push_back(p.Name);
        java.push_back(p.Java);
    }
    EXPECT_EQ(raw, (std::vector<std::string>{"orgId", "body", "result", "class", "org_id"}));
    EXPECT_EQ(java, (std::vector<std::string>{"orgId", "body2", "result2", "class_", "orgId2"}));

    // Service methods stay clear of the controllers' helpers and of each other.
    auto mod = module("M", "", {action("zarnStatus", "GET", "/a"), action("get_item", "GET", "/b"),
                                action("getItem", "GET", "/c"), action("toString", "GET", "/d")});
    EXPECT_EQ(javaMethodNames(mod), (std::vector<std::string>{"zarnStatus2", "getItem", "getItem2", "toString_"}));

    ast::Enum e;
    e.Name = "Phase";
    e.Values = {"active", "in-progress", "in_progress", "EUR"};
    EXPECT_EQ(javaEnumConstants(e), (std::vector<std::string>{"ACTIVE", "IN_PROGRESS", "IN_PROGRESS2", "EUR"}));

    // Modules whose interfaces and controllers would share a file (also
    // only where a file system folds case) are numbered, never refused.
    ast::AST two;
    two.Modules.push_back(module("Users", "", {action("list", "GET", "/a")}));
    two.Modules.push_back(module("USERS", "", {action("get", "GET", "/b")}));
    two.Modules.push_back(module("users", "", {action("find", "GET", "/c")}));
    auto tree = render(two);
    for (const char* path : {"services/IUsersService.java", "controllers/UsersController.java",
                             "services/IUSERS2Service.java", "controllers/USERS2Controller.java",
                             "services/IUsers3Service.java", "controllers/Users3Controller.java"})
        EXPECT_EQ(tree.count(path), 1u) << path;
    EXPECT_TRUE(hasLine(tree.at("controllers/USERS2Controller.java"),
                        "    public USERS2Controller(IUSERS2Service service) {"));
    EXPECT_NE(backend().Readme(two, {}).Body.find("`IUSERS2Service` and `IUsers3Service`"), std::string::npos);
}

TEST(JavaNames, Escaping) {
    // String literals: quotes and backslashes escaped, so "\u" stays text.
    EXPECT_EQ(javaString(R"(/it's/"q"/C:\users)"), R"("/it's/\"q\"/C:\\users")");
    EXPECT_EQ(javaString("a\nb\x01"), R"("a\nb\001")");
    // Javadoc: no comment end, no Unicode escape, HTML as entities.
    EXPECT_EQ(javaDoc(R"(ends */ here C:\users <b> & x)"), "ends *&#47; here C:&#92;users &lt;b&gt; &amp; x");
    EXPECT_EQ(javaDoc("a/b * /c"), "a/b * /c");
    EXPECT_EQ(javaDoc("two\nlines"), "two lines");
    EXPECT_EQ(javaDoc("@deprecated {@code x}"), "&#64;deprecated {&#64;code x}");
    EXPECT_EQ(springPath(R"(/a/:id/"x")"), R"(/a/{id}/"x")");
    EXPECT_EQ(springMappingAnnotation("get", "/a/{id}"), R"(@GetMapping("/a/{id}"))");
    EXPECT_EQ(springMappingAnnotation("HEAD", "/a"), R"(@RequestMapping(method = RequestMethod.HEAD, value = "/a"))");
}

TEST(JavaNames, Defaults) {
    ast::AST c;
    ast::Enum phase;
    phase.Name = "Phase";
    phase.Values = {"in-progress", "done"};
    NameSet types = {"Phase"};
    TypeNames names(types, {}, true);
    struct Case {
        ast::Field f;
        const char* want;
    };
    const Case cases[] = {
        {withDefault(field("n", "int"), "007"), "7L"},  // not octal
        {withDefault(field("n", "int"), "-3"), "-3L"},
        {withDefault(field("n", "int"), "99999999999999999999"), ""},  // no Java form
        {withDefault(field("x", "float"), "2"), "2d"},
        {withDefault(field("x", "float"), "-0.5"), "-0.5"},
        {withDefault(field("b", "bool"), "false"), "false"},
        {withDefault(field("s", "string"), R"("C:\new\")"), R"("C:\\new\\")"},
        {withDefault(field("d", "date"), R"("2024-01-01")"), R"("2024-01-01")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.f.Default);
        EXPECT_EQ(javaDefault(c.f, names, nullptr), c.want);
    }
    EXPECT_EQ(javaDefault(withDefault(field("p", "Phase"), "in-progress"), names, &phase, javaEnumConstants(phase)),
              "Phase.IN_PROGRESS");

    // A field spelt like the enum would be read in its place: the default
    // names the package, in a record and in a class below a parent.
    ast::Enum lower;
    lower.Name = "phase";
    lower.Values = {"a"};
    ast::AST shadow;
    shadow.Enums.push_back(lower);
    shadow.Models.push_back(model("Job", {withDefault(field("state", "phase"), "a"), field("phase", "bool")}));
    shadow.Models.push_back(model("Child", {withDefault(field("next", "phase"), "a")}, "Job"));
    auto tree = testsupport::renderBackend("java", shadow);
    EXPECT_NE(tree["models/Job.java"].find("state = com.example.generated.models.phase.A;"), std::string::npos)
        << tree["models/Job.java"];
    EXPECT_NE(tree["models/Child.java"].find("next = com.example.generated.models.phase.A;"), std::string::npos)
        << tree["models/Child.java"];
}

// The shapes of the models: records, classes at both ends of an inheritance,
// wire names, constraints, defaults and types.
TEST(JavaEmitter, ModelShapes) {
    ast::AST c;
    c.Models.push_back(model("User", {field("id", "uuid")}));
    c.Models.push_back(model("Base", {field("id", "uuid")}));
    c.Models.push_back(model("Member", {field("user_id", "string"), field("ID", "string")}, "Base"));
    c.Models.push_back(model("Again", {field("id", "int")}, "Member"));
    c.Models.push_back(model("Roster", {array(field("members", "User")), mapOf("scores", "int"),
                                        array(mapOf("rows", "int")), optional(field("born", "date")),
                                        withDefault(field("size", "int"), "1")}));
    auto tree = render(c);

    const std::string& base = tree.at("models/Base.java");
    EXPECT_TRUE(hasLine(base, "public class Base {")) << base;
    const std::string& member = tree.at("models/Member.java");
    EXPECT_TRUE(hasLine(member, "public class Member extends Base {")) << member;
    EXPECT_TRUE(hasLine(member, R"(    @JsonProperty("user_id") @NotNull public String userId;)")) << member;
    // ID would hide the inherited id: it takes a number instead.
    EXPECT_TRUE(hasLine(member, R"(    @JsonProperty("ID") @NotNull public String id2;)")) << member;
    // A redeclared field keeps the parent's Java name and hides it.
    EXPECT_TRUE(hasLine(tree.at("models/Again.java"), "    @NotNull public Long id;")) << tree.at("models/Again.java");

    const std::string& roster = tree.at("models/Roster.java");
    EXPECT_TRUE(hasLine(roster, "import java.util.List;")) << roster;
    EXPECT_TRUE(hasLine(roster, "import java.util.Map;")) << roster;
    EXPECT_TRUE(hasLine(roster, "public record Roster(")) << roster;
    EXPECT_TRUE(hasLine(roster, "    @NotNull List<@Valid User> members,")) << roster;
    EXPECT_TRUE(hasLine(roster, "    @NotNull Map<String, Long> scores,")) << roster;
    // A list of maps stays a list on the wire.
    EXPECT_TRUE(hasLine(roster, "    @NotNull List<Map<String, Long>> rows,")) << roster;
    EXPECT_NE(roster.find("String born, // optional, may be null\n"), std::string::npos) << roster;
    EXPECT_TRUE(hasLine(roster, "        if (size == null) size = 1L;")) << roster;
    EXPECT_TRUE(hasLine(tree.at("models/User.java"), ") {}"));
}

// A chain of 20,000 models with a side branch: every model's names are
// worked out against all it inherits, and nothing else. Walking each
// model's ancestors from scratch took minutes here; the walk is linear.
TEST(JavaEmitter, LongExtendsChainWithABranch) {
    const int n = 20000;
    // Built by append: g++ 12 misreads "literal" + std::string at -O3.
    auto name = [&](int i) { return numbered("M", i); };
    ast::AST c;
    for (int i = 0; i + 1 < n; ++i) c.Models.push_back(model(name(i), {field(numbered("f_", i), "string")}, name(i + 1)));
    c.Models.push_back(model(name(n - 1), {field("id", "string")}));
    c.Models[0].Fields.push_back(field("ID", "string"));
    // Side sits beside M(n/2 - 1): it inherits id but none of the names below
    // its parent, so its f1 stays f1 (M1's f_1 is f1 too).
    c.Models.push_back(model("Side", {field("ID", "string"), field("f1", "string")}, name(n / 2)));
    c.Models.push_back(model("Under", {field("f1", "string"), field("f_1", "string")}, "Side"));
    auto tree = render(c);
    ASSERT_EQ(tree.count("models/M0.java"), 1u);

    const struct {
        const char* file;
        std::vector<std::string> lines;
    } cases[] = {
        {"models/M0.java",
         {"public class M0 extends M1 {", R"(    @JsonProperty("f_0") @NotNull public String f0;)",
          R"(    @JsonProperty("ID") @NotNull public String id2;)"}},
        {"models/M1.java", {R"(    @JsonProperty("f_1") @NotNull public String f1;)"}},
        {"models/M19999.java", {"public class M19999 {", "    @NotNull public String id;"}},
        {"models/Side.java",
         {"public class Side extends M10000 {", R"(    @JsonProperty("ID") @NotNull public String id2;)",
          "    @NotNull public String f1;"}},
        // A redeclared field keeps the parent's name; a new one takes a
        // number past every inherited name.
        {"models/Under.java",
         {"    @NotNull public String f1;", R"(    @JsonProperty("f_1") @NotNull public String f12;)"}},
    };
    for (const auto& cs : cases) {
        const std::string& text = tree.at(cs.file);
        for (const auto& line : cs.lines) EXPECT_TRUE(hasLine(text, line)) << cs.file << "\n" << text;
    }
}

TEST(JavaEmitter, HandlerForms) {
    ast::AST c;
    c.Models.push_back(model("Error", {field("code", "int")}));
    c.Models.push_back(model("Filter", {optional(field("q", "string"))}));
    ast::Action create = action("create", "POST", "/items");
    create.Input = "Error";
    create.Output = "Error";
    ast::Action ping = action("ping", "POST", "/ping");
    ast::Action touch = action("touch", "PUT", "/touch");
    ast::Action drop = action("drop", "DELETE", "/items/:id");
    ast::Action list = action("list", "GET", "/items");
    list.Query = "Filter";
    list.Output = "Error";
    list.OutputArray = true;
    ast::Action name = action("name", "GET", "/name");
    name.Output = "string";
    c.Modules.push_back(module("items", "/orgs/:orgId", {create, ping, touch, drop, list, name}));
    auto tree = render(c);
    const std::string& ctl = tree.at("controllers/ItemsController.java");
    const std::string& svc = tree.at("services/IItemsService.java");

    // Models are imported one by one; List is imported for list results.
    EXPECT_TRUE(hasLine(ctl, "import com.example.generated.models.Error;")) << ctl;
    EXPECT_TRUE(hasLine(ctl, "import java.util.List;")) << ctl;
    EXPECT_EQ(ctl.find("models.*"), std::string::npos);
    EXPECT_TRUE(hasLine(ctl, R"(@RequestMapping("/orgs/{orgId}"))")) << ctl;
    // Failures are left to ErrorAnswers: no handler catches them itself.
    EXPECT_EQ(ctl.find("catch"), std::string::npos) << ctl;

    EXPECT_TRUE(hasLine(ctl, "        return ResponseEntity.status(HttpStatus.CREATED).body(result);")) << ctl;
    // Void results: called, then 201 for POST, 204 for DELETE, 200 otherwise.
    EXPECT_TRUE(hasLine(ctl, "        service.ping(orgId);")) << ctl;
    EXPECT_TRUE(hasLine(ctl, "        return ResponseEntity.status(HttpStatus.CREATED).build();")) << ctl;
    EXPECT_TRUE(hasLine(ctl, "        return ResponseEntity.ok().build();")) << ctl;
    EXPECT_TRUE(hasLine(ctl, "        return ResponseEntity.noContent().build();")) << ctl;
    EXPECT_EQ(ctl.find("void result"), std::string::npos) << ctl;
    // The query is checked, every problem refused at once, then converted.
    for (const char* line : {"        java.util.Map<String, String[]> query = Wire.query(zarnRequest, problems);",
                             "        JsonNode queryTree = Checks.query_Filter(query, problems);",
                             "        problems.refuse();",
                             "        Filter queryModel = Wire.convert(queryTree, Filter.class);",
                             "        List<Error> result = service.list(orgId, queryModel);"})
        EXPECT_TRUE(hasLine(ctl, line)) << line << "\n" << ctl;
    // A text result goes out as a JSON string.
    EXPECT_TRUE(hasLine(ctl, "        return ResponseEntity.ok(TextNode.valueOf(result));")) << ctl;
    // The body is read by the handler itself, through the model's checks.
    EXPECT_TRUE(hasLine(ctl,
                        "    public ResponseEntity<?> create(@PathVariable(\"orgId\") String orgId, HttpServletRequest "
                        "zarnRequest) {"))
        << ctl;
    EXPECT_TRUE(hasLine(ctl, "        JsonNode bodyTree = Wire.body(zarnRequest, Checks::model_Error, problems);")) << ctl;
    EXPECT_TRUE(hasLine(ctl, "        Error body = Wire.convert(bodyTree, Error.class);")) << ctl;
    EXPECT_TRUE(hasLine(ctl, "        Error result = service.create(orgId, body);")) << ctl;
    EXPECT_EQ(ctl.find("@RequestBody"), std::string::npos) << ctl;

    EXPECT_TRUE(hasLine(svc, "    Error create(String orgId, Error input);")) << svc;
    EXPECT_TRUE(hasLine(svc, "    List<Error> list(String orgId, Filter query);")) << svc;
    EXPECT_TRUE(hasLine(svc, "    void ping(String orgId);")) << svc;
}

// A model named like a type the file uses for itself is written with its
// package; java.lang and java.util types are qualified beside a model of
// their name.
TEST(JavaEmitter, ShadowedSimpleNames) {
    ast::AST c;
    c.Models.push_back(model("String", {field("text", "string")}));
    c.Models.push_back(model("List", {array(field("items", "String")), field("size", "int")}));
    c.Models.push_back(model("RequestBody", {field("raw", "string")}));
    ast::Action send = action("send", "POST", "/send");
    send.Input = "RequestBody";
    send.Output = "List";
    send.OutputArray = true;
    c.Modules.push_back(module("Shadows", "", {send}));
    auto tree = render(c);

    const std::string& list = tree.at("models/List.java");
    EXPECT_TRUE(hasLine(list, "    @NotNull java.util.List<@Valid String> items,")) << list;
    EXPECT_TRUE(hasLine(list, "    @NotNull Long size")) << list;
    // Beside the model String, the models package spells java.lang's.
    EXPECT_TRUE(hasLine(tree.at("models/RequestBody.java"), "    @NotNull java.lang.String raw"));
    EXPECT_EQ(list.find("import java.util.List;"), std::string::npos) << list;

    const std::string& ctl = tree.at("controllers/ShadowsController.java");
    EXPECT_EQ(ctl.find("import com.example.generated.models.RequestBody;"), std::string::npos) << ctl;
    EXPECT_TRUE(hasLine(ctl, "        com.example.generated.models.RequestBody body = Wire.convert(bodyTree, "
                             "com.example.generated.models.RequestBody.class);"))
        << ctl;
    EXPECT_TRUE(hasLine(ctl, "        java.util.List<com.example.generated.models.List> result = service.send(body);"))
        << ctl;
}

// Middleware is never dropped: each name is an interface the application
// must supply as a bean (the controller cannot be built without it), and the
// handler runs the hooks in the contract's order before it reads anything.
TEST(JavaEmitter, MiddlewareHooksGuardTheirActions) {
    ast::AST c;
    c.Models.push_back(model("Note", {field("text", "string")}));
    ast::Action save = action("save", "POST", "/notes");
    save.Input = "Note";
    save.Middleware = {"audit", "Auth"};
    ast::Action peek = action("peek", "GET", "/notes");
    peek.Middleware = {"Auth"};
    ast::Action open = action("open", "GET", "/open");
    c.Modules.push_back(module("notes", "", {save, peek, open}));
    auto tree = render(c);

    const std::string& hook = tree.at("middleware/IAuditMiddleware.java");
    EXPECT_TRUE(hasLine(hook, "public interface IAuditMiddleware {")) << hook;
    EXPECT_TRUE(hasLine(hook, "    Optional<ResponseEntity<?>> handle(HttpServletRequest request);")) << hook;
    ASSERT_EQ(tree.count("middleware/IAuthMiddleware.java"), 1u);

    const std::string& ctl = tree.at("controllers/NotesController.java");
    EXPECT_TRUE(hasLine(ctl, "    public NotesController(INotesService service, IAuditMiddleware middlewareAudit, "
                             "IAuthMiddleware middlewareAuth) {"))
        << ctl;
    // save: audit, then Auth, then the body.
    const auto at = [&](const std::string& needle, std::size_t from) { return ctl.find(needle, from); };
    const std::size_t saveAt = at("public ResponseEntity<?> save(", 0);
    const std::size_t audit = at("refusal = this.middlewareAudit.handle(zarnRequest);", saveAt);
    const std::size_t auth = at("refusal = this.middlewareAuth.handle(zarnRequest);", saveAt);
    const std::size_t body = at("Wire.body(zarnRequest", saveAt);
    ASSERT_NE(body, std::string::npos) << ctl;
    EXPECT_LT(audit, auth) << ctl;
    EXPECT_LT(auth, body) << ctl;
    // peek runs Auth only; open runs none.
    const std::size_t peekAt = at("public ResponseEntity<?> peek(", 0), openAt = at("public ResponseEntity<?> open(", 0);
    const std::string peekText = ctl.substr(peekAt, openAt - peekAt), openText = ctl.substr(openAt);
    EXPECT_NE(peekText.find("this.middlewareAuth.handle"), std::string::npos) << peekText;
    EXPECT_EQ(peekText.find("middlewareAudit"), std::string::npos) << peekText;
    EXPECT_EQ(openText.find("refusal"), std::string::npos) << openText;

    // Two names one interface would hold stay two hooks: the later one is
    // numbered, also when only the case differs (the interface names a file).
    ast::Action other = action("other", "GET", "/other");
    other.Middleware = {"auth", "AUDIT"};
    c.Modules.push_back(module("more", "", {other}));
    const std::string notes = ctl;
    tree = render(c);
    ASSERT_EQ(tree.count("middleware/IAuthMiddleware.java"), 1u);
    ASSERT_EQ(tree.count("middleware/IAuth2Middleware.java"), 1u);
    ASSERT_EQ(tree.count("middleware/IAUDITMiddleware.java"), 0u);
    EXPECT_TRUE(hasLine(tree.at("middleware/IAUDIT2Middleware.java"), "public interface IAUDIT2Middleware {"));
    const std::string& more = tree.at("controllers/MoreController.java");
    EXPECT_TRUE(hasLine(more, "    public MoreController(IMoreService service, IAuth2Middleware middlewareAuth2, "
                              "IAUDIT2Middleware middlewareAUDIT2) {"))
        << more;
    EXPECT_TRUE(hasLine(more, "        refusal = this.middlewareAUDIT2.handle(zarnRequest);")) << more;
    EXPECT_EQ(tree.at("controllers/NotesController.java"), notes);
}

// The README supplies the first hook as a bean that refuses until the
// application decides otherwise, names the others, and lists middleware/
// only when the tree has it.
TEST(JavaEmitter, ReadmeShowsTheHooks) {
    ast::AST c;
    ast::Action both = action("both", "GET", "/both");
    both.Middleware = {"Auth", "Audit"};
    c.Modules.push_back(module("guarded", "", {both}));
    const auto readme = backend().Readme(c, {"gen"});
    for (const char* line : {"// com/example/AuthHook.java", "public class AuthHook implements IAuthMiddleware {",
                             R"(        return Optional.of(ResponseEntity.status(401).body(Map.of("error", "unauthorized")));)"})
        EXPECT_TRUE(hasLine(readme.Body, line)) << line << "\n" << readme.Body;
    EXPECT_NE(readme.Body.find("Likewise a bean for `IAuditMiddleware`."), std::string::npos) << readme.Body;
    auto hasRow = [](const emitter::ReadmeSection& r, const std::string& dir) {
        for (const auto& row : r.Structure)
            if (row.Path == dir) return true;
        return false;
    };
    EXPECT_TRUE(hasRow(readme, "middleware/"));

    c.Modules[0].Actions[0].Middleware.clear();
    const auto plain = backend().Readme(c, {"gen"});
    EXPECT_FALSE(hasRow(plain, "middleware/"));
    EXPECT_EQ(plain.Body.find("AuthHook"), std::string::npos);
}

// The tree holds zarn's files and the user's: the README's first section
// names every file zarn writes, and every class the README has the user
// write lies where zarn never writes.
TEST(JavaEmitter, ReadmeSaysWhichFilesAreZarnsAndWhichAreKept) {
    for (const char* fixture : {"java-example", "clashes"}) {
        SCOPED_TRACE(fixture);
        const auto contract = testsupport::loadFixture(fixture);
        const std::string readme = cli::generatedReadme(contract, &backend(), nullptr, "gen");
        const std::size_t mine = readme.find("\n- **zarn's, rewritten by every `zarn generate`:** ");
        const std::size_t yours = readme.find("\n- **Yours, kept:** ");
        ASSERT_LT(readme.find("## zarn's Files and Yours\n"), mine) << readme;
        ASSERT_LT(mine, yours) << readme;
        ASSERT_LT(yours, readme.find("## Install")) << readme;
        const std::string note = readme.substr(mine, yours - mine);
        auto tree = render(contract);
        tree["README.md"] = readme;
        for (const auto& [path, text] : tree) {
            const std::string top = path.substr(0, path.find('/') + 1);
            EXPECT_NE(note.find("`" + (top.empty() ? path : top) + "`"), std::string::npos) << path << "\n" << note;
        }
        std::size_t classes = 0;
        for (std::size_t at = 0; (at = readme.find("```java\n// ", at)) != std::string::npos; ++classes) {
            at += 11;
            const std::string file = readme.substr(at, readme.find('\n', at) - at);
            EXPECT_EQ(file.rfind("com/example/", 0), 0u) << file;
            EXPECT_EQ(tree.count(file), 0u) << file;
        }
        EXPECT_GE(classes, 2u);
    }
}

// The checks of runtime/Checks.java: one line per field with the contract's
// name and whether it must be there (a default makes it optional), lists and
// maps wrapped around their element's check, and inheritance handed up the
// lineage, a redeclared field checked by the model that redeclares it.
TEST(JavaEmitter, RequestChecks) {
    ast::AST c;
    c.Enums.push_back(testsupport::enumOf("Level", {"low", "high"}));
    c.Models.push_back(model("Base", {field("id", "uuid"), field("note", "string")}));
    c.Models.push_back(model("Item", {field("n", "int"), withDefault(field("def", "int"), "7"),
                                      optional(field("note", "string")), array(field("tags", "string")),
                                      mapOf("attrs", "float"), field("level", "Level"),
                                      array(mapOf("rows", "date")), optional(field("kid", "Base"))},
                                 "Base"));
    c.Models.push_back(model("Find", {optional(field("n", "int")), optional(array(field("tag", "string"))),
                                      optional(field("on", "bool")), optional(field("level", "Level"))}));
    ast::Action put = action("put", "POST", "/items");
    put.Input = "Item";
    ast::Action find = action("find", "GET", "/items");
    find.Query = "Find";
    c.Modules.push_back(module("items", "", {put, find}));
    const std::string checks = render(c).at("runtime/Checks.java");

    for (const char* line : {
             R"(    static final Wire.Check enum_Level = Wire.oneOf("Level",)",
             R"(        if (Wire.object(value, path, "Item", out)) fields_Item(value, path, out, Set.of());)",
             R"(        Wire.field(value, path, "n", true, Wire::integer, out);)",
             R"(        Wire.field(value, path, "def", false, Wire::integer, out);)",
             R"(        Wire.field(value, path, "note", false, Wire::string, out);)",
             R"(        Wire.field(value, path, "tags", true, Wire.list(Wire::string), out);)",
             R"(        Wire.field(value, path, "attrs", true, Wire.map(Wire::number), out);)",
             R"(        Wire.field(value, path, "level", true, enum_Level, out);)",
             R"(        Wire.field(value, path, "rows", true, Wire.list(Wire.map(Wire::date)), out);)",
             R"(        Wire.field(value, path, "kid", false, Checks::model_Base, out);)",
             // Item's optional note replaces Base's required one.
             R"(        fields_Base(value, path, out, Wire.union(skip, "note"));)",
             R"(        Wire.field(value, path, "id", true, Wire::uuid, out);)",
             R"(        if (!skip.contains("note")) Wire.field(value, path, "note", true, Wire::string, out);)",
             // Query values are read as their kind; a list takes one key per item.
             R"(        Wire.param(query, "n", false, Wire.Kind.NUMBER, Wire::integer, tree, out);)",
             R"(        Wire.params(query, "tag", false, Wire.Kind.TEXT, Wire::string, tree, out);)",
             R"(        Wire.param(query, "on", false, Wire.Kind.BOOL, Wire::bool, tree, out);)",
             R"(        Wire.param(query, "level", false, Wire.Kind.TEXT, enum_Level, tree, out);)",
         })
        EXPECT_TRUE(hasLine(checks, line)) << line << "\n" << checks;
    // Only query models get a query reader.
    EXPECT_EQ(checks.find("query_Item"), std::string::npos) << checks;
}

// javaLiteralPieces reads the pieces of OpenApiDocument.java back: each
// piece is the text of the literals a "+" joins, a "," starts the next one.
// The characters are bytes (Latin-1), as the class turns them back.
std::vector<std::string> javaLiteralPieces(const std::string& source) {
    std::vector<std::string> pieces;
    std::size_t at = source.find("String.join(\"\",");
    const std::size_t end = source.find(").getBytes(StandardCharsets.ISO_8859_1);");
    if (at == std::string::npos || end == std::string::npos) return pieces;
    at += 17;
    bool fresh = true;
    while (at < end) {
        const char c = source[at];
        if (c == ',') fresh = true;
        if (c != '"') {
            ++at;
            continue;
        }
        if (fresh) pieces.emplace_back();
        fresh = false;
        std::string& piece = pieces.back();
        for (++at; source[at] != '"'; ++at) {
            if (source[at] != '\\') {
                piece += source[at];
                continue;
            }
            const char e = source[++at];
            if (e >= '0' && e <= '7') {
                piece += static_cast<char>((e - '0') * 64 + (source[at + 1] - '0') * 8 + (source[at + 2] - '0'));
                at += 2;
            } else {
                piece += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
            }
        }
        ++at;
    }
    return pieces;
}

// The size of a piece as a class file constant (modified UTF-8 of its
// characters, U+0000..U+00FF).
std::size_t constantBytes(const std::string& piece) {
    std::size_t n = 0;
    for (char ch : piece) {
        const auto c = static_cast<unsigned char>(ch);
        n += c >= 1 && c <= 0x7f ? 1 : 2;
    }
    return n;
}

// Every server answers GET at the serve path with the document `zarn
// openapi` writes, embedded byte for byte; no path, no route and no document.
TEST(JavaEmitter, ServesTheOpenAPIDocument) {
    // A document far above one constant's 65,535 bytes: many lines, a line
    // longer than a piece, text beyond ASCII, quotes, backslashes, control
    // characters and an octal-looking digit after each.
    ast::AST big;
    std::string note = "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \"q\" C:\\u0041 \x01""7 \x7f""1 ";
    std::string longLine;
    while (longLine.size() < 70000) longLine += note;
    std::vector<ast::Field> fields;
    for (int i = 0; i < 1500; ++i) fields.push_back(field(numbered("f", i), "string"));
    big.Models.push_back(model("Wide", fields));
    big.Models.back().Description = longLine;
    big.Modules.push_back(module("Items", "/items", {action("list", "GET", "/")}));
    big.Modules.back().Actions[0].Output = "Wide";

    struct Case {
        const char* name;
        const ast::AST& contract;
        std::string serve;
        std::size_t minPieces;
    };
    const ast::AST example = testsupport::loadFixture("java-example");
    const Case cases[] = {
        {"default path", example, "/openapi.json", 1},
        {"moved", example, "/docs/api \"v1\".json", 1},
        {"above 64 KB", big, "/openapi.json", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emitter::EmitOptions opts;
        opts.OpenAPI.Title = "Served";
        opts.OpenAPI.Serve = c.serve;
        emitter::MemorySink sink;
        ASSERT_TRUE(backend().Emit(c.contract, emitter::ModuleSelection::all(), sink, opts).ok());
        const auto tree = sink.Tree();
        ASSERT_EQ(tree.count("runtime/OpenApiDocument.java"), 1u);
        const std::string& source = tree.at("runtime/OpenApiDocument.java");
        EXPECT_TRUE(hasLine(source, "    public static final String PATH = " + javaString(c.serve) + ";")) << source;
        EXPECT_TRUE(hasLine(source, "    @GetMapping(PATH)"));
        EXPECT_TRUE(hasLine(source,
                            "        return ResponseEntity.ok().contentType(MediaType.APPLICATION_JSON).body(DOCUMENT);"));
        // javac reads the source as ASCII whatever the document holds.
        for (char ch : source.substr(kBanner.size())) ASSERT_LT(static_cast<unsigned char>(ch), 0x80);
        const auto pieces = javaLiteralPieces(source);
        EXPECT_GE(pieces.size(), c.minPieces);
        std::string joined;
        for (const auto& p : pieces) {
            EXPECT_LE(constantBytes(p), 65535u);
            joined += p;
        }
        EXPECT_TRUE(joined == openapi::BuildOpenAPISpec(c.contract, opts.OpenAPI))
            << "the embedded document differs (" << joined.size() << " bytes)";
    }

    // "serve": false leaves the route and the document out.
    emitter::EmitOptions off;
    off.OpenAPI.Serve.clear();
    emitter::MemorySink sink;
    ASSERT_TRUE(backend().Emit(example, emitter::ModuleSelection::all(), sink, off).ok());
    for (const auto& [path, text] : sink.Tree()) {
        EXPECT_NE(path, "runtime/OpenApiDocument.java");
        EXPECT_EQ(text.find("OpenApiDocument"), std::string::npos) << path;
        EXPECT_EQ(text.find(R"(\"openapi\": \"3.0.3\")"), std::string::npos) << path;
    }
}

// A run hands the emitters descriptions made comment-safe (a tab, U+2028
// as spaces); the served document keeps them as `zarn openapi` writes them.
TEST(JavaEmitter, ServedDocumentKeepsDescriptionsAsWritten) {
    testsupport::TempDir dir;
    const std::string input = dir.path() + "/zarn/app.zarn";
    std::filesystem::create_directories(dir.path() + "/zarn");
    std::ofstream(input, std::ios::binary)
        << "model A {\n  description: \"tab\there \xe2\x80\xa8 line\"\n  x: string\n}\n"
           "module M {\n  action get {\n    method: GET\n    path: /a\n    output: A\n  }\n}\n";
    config::ResolvedConfig cfg;
    cfg.Input = input;
    cfg.Backend = "java";
    cfg.Frontend = "none";
    cfg.Out = dir.path() + "/out";
    cfg.ConfigDir = dir.path() + "/zarn";
    emitter::EmitOptions opts;
    opts.OpenAPI = cfg.OpenAPI;
    auto r = cli::runGenerate(testsupport::emitters(), cfg, false, opts);
    ASSERT_TRUE(r.error.ok()) << r.error.error().message();

    auto loaded = loader::Parse(input, nullptr);
    ASSERT_TRUE(loaded.error.ok());
    const std::string want = openapi::BuildOpenAPISpec(loaded.contract, cfg.OpenAPI);
    ASSERT_NE(want.find("tab\\there \\u2028 line"), std::string::npos) << want;
    std::string served;
    for (const auto& p : javaLiteralPieces(testsupport::readText(cfg.Out + "/runtime/OpenApiDocument.java"))) served += p;
    EXPECT_TRUE(served == want) << served;
}

TEST(JavaEmitter, IncrementalSelectionKeepsWholeProgramFiles) {
    auto contract = testsupport::loadFixture("java-example");
    auto full = render(contract);
    auto part = render(contract, emitter::ModuleSelection::only({"Auth"}));
    EXPECT_EQ(part.count("controllers/UsersController.java"), 0u);
    EXPECT_EQ(part.at("controllers/AuthController.java"), full.at("controllers/AuthController.java"));
    EXPECT_EQ(part.at("pom.xml"), full.at("pom.xml"));
    EXPECT_EQ(part.at("models/User.java"), full.at("models/User.java"));
    EXPECT_EQ(part.at("runtime/Checks.java"), full.at("runtime/Checks.java"));
    EXPECT_EQ(part.at("runtime/OpenApiDocument.java"), full.at("runtime/OpenApiDocument.java"));
}

// A model or enum is a Java class or enum, in a file of its name: a reserved
// word, or a name that meets another type's where a file system folds case,
// takes the next free number, and every file that names the type spells it
// so; the wire never sees the class name.
TEST(JavaEmitter, TypeNamesJavaCannotDeclareAreNumbered) {
    ast::AST c;
    c.Models.push_back(model("new", {field("x", "int")}));
    c.Models.push_back(model("record", {field("r", "instanceof")}));
    c.Models.push_back(model("User", {field("id", "int")}));
    c.Models.push_back(model("user", {field("u", "User")}, "User"));
    c.Models.push_back(model("Record", {field("id", "int")}));
    c.Enums.push_back(testsupport::enumOf("instanceof"));
    c.Enums.back().Values = {"a"};
    ast::Action get = action("get", "POST", "/a");
    get.Input = "user";
    get.Output = "new";
    ast::Action list = action("list", "GET", "/b");
    list.Output = "record";
    list.OutputArray = true;
    c.Modules.push_back(module("m", "", {get, list}));
    EXPECT_TRUE(backend().Check(c).empty());
    auto tree = render(c);
    for (const auto& [path, line] : std::vector<std::pair<std::string, std::string>>{
             {"models/new2.java", "public record new2("},
             {"models/record2.java", "    @NotNull instanceof2 r"},
             {"models/User.java", "public class User {"},
             {"models/user2.java", "public class user2 extends User {"},
             {"models/Record.java", "public record Record("},
             {"models/instanceof2.java", "public enum instanceof2 {"},
             {"models/instanceof2.java", "    public static instanceof2 fromValue(String value) {"},
             {"services/IMService.java", "    new2 get(user2 input);"},
             {"services/IMService.java", "    List<record2> list();"},
             {"services/IMService.java", "import com.example.generated.models.user2;"},
             {"controllers/MController.java", "        user2 body = Wire.convert(bodyTree, user2.class);"},
         })
        EXPECT_TRUE(hasLine(tree[path], line)) << path << ": " << line << "\n" << tree[path];
    for (const char* gone : {"models/new.java", "models/user.java", "models/record.java", "models/instanceof.java"})
        EXPECT_EQ(tree.count(gone), 0u) << gone;
    // The checks keep the contract's names: they are what a message names.
    EXPECT_NE(tree["runtime/Checks.java"].find("Wire.object(value, path, \"user\", out)"), std::string::npos);
}

// A model or enum named like an annotation its own file uses writes that
// annotation with its package and does not import it; elsewhere the
// annotations keep their simple names. Check has nothing to report.
TEST(JavaEmitter, TypesNamedLikeTheirOwnAnnotations) {
    ast::AST c;
    c.Models.push_back(model("NotNull", {field("x", "int")}));
    c.Models.push_back(model("Valid", {optional(field("next", "Valid")), array(field("all", "Valid"))}));
    c.Models.push_back(model("Pattern", {field("on", "date")}));
    c.Models.push_back(model("JsonProperty", {field("class", "int")}));
    c.Models.push_back(model("JsonInclude", {field("n", "int")}));
    c.Enums.push_back(testsupport::enumOf("JsonValue"));
    c.Enums.push_back(testsupport::enumOf("JsonCreator"));
    EXPECT_TRUE(backend().Check(c).empty());
    auto tree = render(c);
    struct Case {
        const char* file;
        const char* line;
        const char* noImport;
    };
    for (const Case& k : {
             Case{"models/NotNull.java", "    @jakarta.validation.constraints.NotNull Long x", "NotNull"},
             // (a model file names the model Valid with its package)
             Case{"models/Valid.java",
                  "    @jakarta.validation.Valid com.example.generated.models.Valid next, // optional, may be null", "Valid"},
             Case{"models/Valid.java", "    @NotNull List<com.example.generated.models.@jakarta.validation.Valid Valid> all",
                  "Valid"},
             Case{"models/Pattern.java", "    @NotNull @jakarta.validation.constraints.Pattern(regexp = "
                                         "\"\\\\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\\\\d|3[01])\", message = \"must be a "
                                         "date (YYYY-MM-DD)\") String on",
                  "Pattern"},
             Case{"models/JsonProperty.java", "    @com.fasterxml.jackson.annotation.JsonProperty(\"class\") @NotNull Long class_",
                  "JsonProperty"},
             Case{"models/JsonInclude.java",
                  "@com.fasterxml.jackson.annotation.JsonInclude(com.fasterxml.jackson.annotation.JsonInclude.Include.NON_NULL)",
                  "JsonInclude"},
             Case{"models/JsonValue.java", "    @com.fasterxml.jackson.annotation.JsonValue", "JsonValue"},
             Case{"models/JsonCreator.java", "    @com.fasterxml.jackson.annotation.JsonCreator", "JsonCreator"},
             // the others are as always
             Case{"models/JsonValue.java", "    @JsonCreator", "JsonValue"},
             Case{"models/JsonProperty.java", "@JsonInclude(JsonInclude.Include.NON_NULL)", "JsonProperty"},
         }) {
        SCOPED_TRACE(k.file);
        const std::string& text = tree.at(k.file);
        EXPECT_TRUE(hasLine(text, k.line)) << k.line << "\n" << text;
        EXPECT_EQ(text.find("." + std::string(k.noImport) + ";\n"), std::string::npos) << text;
    }
}

TEST(JavaEmitter, StepFailuresAreWrapped) {
    struct Case {
        const char* blocked;
        const char* want;
    };
    const Case cases[] = {
        {"models/Role.java", "models: enum Role: cannot write models/Role.java"},
        {"models/User.java", "models: model User: cannot write models/User.java"},
        {"services/IUsersService.java", "service interface Users: cannot write services/IUsersService.java"},
        {"controllers/AuthController.java", "controller Auth: cannot write controllers/AuthController.java"},
        {"pom.xml", "pom.xml: cannot write pom.xml"},
    };
    const auto contract = testsupport::loadFixture("java-example");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocked);
        struct BlockOne final : emitter::OutputSink {
            std::string blocked;
            Status Write(std::string_view path, std::string) override {
                if (path == blocked) return errorf("cannot write {}", path);
                return ok();
            }
            Status WriteIfAbsent(std::string_view path, std::string s) override { return Write(path, std::move(s)); }
        } sink;
        sink.blocked = c.blocked;
        auto st = backend().Emit(contract, emitter::ModuleSelection::all(), sink, {});
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().message(), c.want);
    }
}

}  // namespace
}  // namespace zarn::java
