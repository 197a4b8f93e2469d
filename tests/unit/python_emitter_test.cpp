// The Python backend: whole trees against golden files, plus targeted checks
// of the rules that matter (escaping, Python names, ownership, the shell).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "backends/python/python.h"
#include "contract/ast.h"
#include "emitter/contract_index.h"
#include "emitter/emitter.h"
#include "emitter/helpers.h"
#include "test_support.h"

namespace zarn::python {
namespace {

namespace stdfs = std::filesystem;

using testsupport::TempDir;
using testsupport::action;
using testsupport::array;
using testsupport::field;
using testsupport::mapOf;
using testsupport::model;
using testsupport::numbered;
using testsupport::optional;
using testsupport::readText;
using testsupport::readTree;
using testsupport::withDefault;

// The worked example: enum Role, models Address, User, CreateUser,
// UserFilter, module Users with six actions, and a module Admin that only
// reaches User.
ast::AST workedExample() {
    ast::AST c;
    ast::Enum role;
    role.Name = "Role";
    role.Description = "Account role";
    role.Values = {"admin", "member"};
    c.Enums.push_back(role);

    c.Models.push_back(model("Address", {optional(field("city", "string"))}));
    c.Models.push_back(model("User", {field("id", "uuid"), field("role", "Role"), optional(field("address", "Address")),
                                      array(field("tags", "string")), mapOf("scores", "int"),
                                      field("createdAt", "datetime")}));
    c.Models.push_back(model("CreateUser", {withDefault(field("role", "Role"), "member"),
                                            withDefault(optional(field("age", "int")), "18"),
                                            withDefault(field("active", "bool"), "true"),
                                            withDefault(field("nickname", "string"), "\"anon\"")}));
    c.Models.push_back(model("UserFilter", {optional(field("role", "Role")), optional(field("search", "string"))}));

    ast::Module users;
    users.Name = "Users";
    users.Prefix = "/api";
    users.Description = "User accounts";
    ast::Action list = action("listUsers", "GET", "/users");
    list.Query = "UserFilter";
    list.Output = "User";
    list.OutputArray = true;
    ast::Action get = action("getUser", "GET", "/users/:id");
    get.Output = "User";
    ast::Action create = action("createUser", "POST", "/users");
    create.Input = "CreateUser";
    create.Output = "User";
    create.Middleware = {"auth"};
    ast::Action update = action("updateUser", "PUT", "/users/:id");
    update.Input = "CreateUser";
    update.Output = "User";
    ast::Action del = action("deleteUser", "DELETE", "/users/:id");
    del.Middleware = {"auth", "admin"};
    users.Actions = {list, get, create, update, del, action("ping", "GET", "/ping")};
    c.Modules.push_back(users);

    ast::Module admin;
    admin.Name = "Admin";
    ast::Action show = action("showUser", "GET", "/admin/users/:userId");
    show.Output = "User";
    admin.Actions = {show};
    c.Modules.push_back(admin);
    return c;
}

// The hostile contract, as the loader gives it: texts arrive without any
// escape processing.
ast::AST hostileContract() {
    ast::AST c;
    ast::Enum shape;
    shape.Name = "Shape";
    shape.Description = R"(Shapes */ } /* ''' ` \N \U0001 C:\Users\New)";
    shape.Values = {"circle", "square"};
    c.Enums.push_back(shape);
    c.Models.push_back(model(
        "Doc",
        {field("class", "string"), field("from", "string"), field("self", "string"), field("type", "string"),
         field("package", "string"), field("async", "bool"),
         withDefault(field("title", "string"), R"("it's a 'quoted' title")"),
         withDefault(field("folder", "string"), R"("C:\new\temp\")"),
         withDefault(optional(field("note", "string")), R"("50% off */ // \N")"),
         withDefault(field("shape", "Shape"), "circle")},
        "", R"(Stored under C:\Users\Name\New folder; see */ and </summary> and $x and `cmd`)"));
    ast::Module docs;
    docs.Name = "Docs";
    // A line separator and a carriage return: in a comment the latter would
    // end the line and turn the rest into code.
    docs.Description = "Docs */ module ''' \\ line\u2028process.exit(1) and\rimport os";
    docs.Prefix = "/docs";
    ast::Action byType = action("getByType", "GET", "/by-type/:type/:class/:from");
    byType.Description = R"(Fetch by */ type \N)";
    byType.Output = "Doc";
    ast::Action quoted = action("quoted", "POST", R"(/it's/"quoted"/back\slash/$dollar/`tick`)");
    quoted.Input = "Doc";
    quoted.Output = "Doc";
    docs.Actions = {byType, quoted};
    c.Modules.push_back(docs);
    return c;
}

bool hasLine(const std::string& text, const std::string& line) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l == line) return true;
    return false;
}

const emitter::BackendEmitter* backend() { return &testsupport::backendNamed("python"); }

Status emitAll(const ast::AST& c, const std::string& out) { return testsupport::emitToDir("python", c, out); }

TEST(PythonEmitter, WorkedExampleMatchesGolden) {
    TempDir tmp;
    ASSERT_TRUE(emitAll(workedExample(), tmp.path()).ok());

    // The lines the rules fix, checked one by one beside the golden tree.
    const auto tree = readTree(tmp.path());
    struct Case {
        const char* file;
        const char* line;
    };
    const Case cases[] = {
        {"types/users.py", "from typing import TypedDict, List, Optional, Literal, Dict"},
        {"types/users.py", "Role = Literal[\"admin\", \"member\"]"},
        {"types/users.py", "class Address(TypedDict, total=False):"},
        {"types/users.py", "    city: Optional[str]"},
        {"types/users.py", "    scores: Dict[str, int]"},
        {"types/users.py", "    created_at: str"},
        {"types/admin.py", "from .users import Role, Address, User  # noqa: F401"},
        {"types/__init__.py", "from .admin import *  # noqa: F401,F403"},
        {"schemas/schemas.py", "    city: Optional[str] = None"},
        {"schemas/schemas.py", "    address: Optional[AddressSchema] = None"},
        {"schemas/schemas.py", "    role: Role = \"member\""},
        {"schemas/schemas.py", "    age: Optional[_ZarnInt] = 18"},
        {"schemas/schemas.py", "    active: bool = True"},
        {"schemas/schemas.py", "    nickname: str = \"anon\""},
        {"schemas/schemas.py", "UserSchema.model_rebuild()"},
        {"interfaces/i_users_service.py", "from ..types.users import User, UserFilter, CreateUser, Address, Role"},
        {"interfaces/i_users_service.py", "    def list_users(self, query: UserFilter) -> List[User]:"},
        {"interfaces/i_users_service.py", "    def update_user(self, id: str, input: CreateUser) -> User:"},
        {"interfaces/i_admin_service.py", "    def show_user(self, user_id: str) -> User:"},
        {"routes/users_routes.py",
         "def register_users_routes(app, service: IUsersService, middleware: Dict[str, Callable]) -> None:"},
        // Queries and bodies go through their schemas, answers through theirs.
        {"routes/users_routes.py",
         "            query = _zarn_input(UserFilterSchema, _zarn_query(request.args, UserFilterSchema))"},
        {"routes/users_routes.py", "            result = service.list_users(query)"},
        {"routes/users_routes.py",
         "            input = _zarn_input(CreateUserSchema, _zarn_body())"},
        {"routes/users_routes.py", "            return jsonify(_zarn_output(UserSchema, result)), 201"},
        {"routes/users_routes.py", "            return jsonify([_zarn_output(UserSchema, item) for item in result])"},
        {"routes/users_routes.py", "            return '', 204"},
        {"routes/users_routes.py", "            return _service_error(e)"},
        {"routes/users_routes.py", "    users_delete_user = middleware['admin'](users_delete_user)"},
        // Every hook the actions name is checked once, before any route.
        {"routes/users_routes.py", "    _zarn_hooks(middleware, ('auth', 'admin'), 'register_users_routes')"},
        {"routes/users_routes.py", "        id = _zarn_path(id)"},
        {"routes/users_routes.py",
         "    app.add_url_rule('/api/users/<id>', 'users_get_user', users_get_user, methods=['GET'])"},
        {"routes/admin_routes.py", "def register_admin_routes(app, service: IAdminService) -> None:"},
        {"routes/admin_routes.py", "    def admin_show_user(user_id):"},
        {"routes/admin_routes.py",
         "    app.add_url_rule('/admin/users/<user_id>', 'admin_show_user', admin_show_user, methods=['GET'])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.line);
        ASSERT_TRUE(tree.count(c.file));
        EXPECT_TRUE(hasLine(tree.at(c.file), c.line));
    }
    // Middleware wraps from the last name to the first: auth ends up outermost.
    const std::string& routes = tree.at("routes/users_routes.py");
    EXPECT_LT(routes.find("middleware['admin'](users_delete_user)"),
              routes.find("middleware['auth'](users_delete_user)"));
    EXPECT_EQ(tree.at("__init__.py"), "# AUTO-GENERATED BY ZARN\n");
    EXPECT_EQ(tree.count("types/__init__.py"), 1u);
}

TEST(PythonEmitter, HostileTextsStayData) {
    TempDir tmp;
    ASSERT_TRUE(emitAll(hostileContract(), tmp.path()).ok());
    const auto tree = readTree(tmp.path());
    const std::string& schemas = tree.at("schemas/schemas.py");
    const std::string& routes = tree.at("routes/docs_routes.py");
    const std::string& iface = tree.at("interfaces/i_docs_service.py");
    const std::string& types = tree.at("types/docs.py");
    struct Case {
        const std::string* text;
        const char* line;
    };
    const Case cases[] = {
        // Backslashes in string literals and docstrings are doubled; a text
        // that needs no escape keeps its bytes.
        {&schemas, R"(    folder: str = "C:\\new\\temp\\")"},
        {&schemas, R"(    title: str = "it's a 'quoted' title")"},
        {&schemas, R"(    note: Optional[str] = "50% off */ // \\N")"},
        {&schemas, R"(    shape: Shape = "circle")"},
        {&iface, "    \"\"\"Docs */ module ''' \\\\ line\u2028process.exit(1) and\\rimport os\"\"\""},
        {&iface, R"(        """Fetch by */ type \\N""")"},
        {&schemas, R"(# Shapes */ } /* ''' ` \N \U0001 C:\Users\New)"},
        // Keywords: the schema attribute gets "_", the contract's name stays
        // the wire name; the typed dictionaries use the attributes.
        {&schemas, R"(    class_: str = Field(alias="class"))"},
        {&schemas, R"(    from_: str = Field(alias="from"))"},
        {&schemas, R"(    async_: bool = Field(alias="async"))"},
        {&schemas, "    self: str"},
        {&types, "class Doc(TypedDict, total=False):"},
        {&types, "    class_: str"},
        {&types, "    async_: bool"},
        // Path parameters: one name in the rule and the view.
        {&routes, "    def docs_get_by_type(type, class_, from_):"},
        {&routes, "            result = service.get_by_type(type, class_, from_)"},
        {&routes, R"(    app.add_url_rule('/docs/by-type/<type>/<class_>/<from_>', 'docs_get_by_type', )"
                  R"(docs_get_by_type, methods=['GET']))"},
        {&routes, R"(    app.add_url_rule('/docs/it\'s/"quoted"/back\\slash/$dollar/`tick`', 'docs_quoted', )"
                  R"(docs_quoted, methods=['POST']))"},
        {&iface, "    def get_by_type(self, type: str, class_: str, from_: str) -> Doc:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_TRUE(hasLine(*c.text, c.line));
    }
}

TEST(PythonNames, Escaping) {
    struct Case {
        std::string in, str, doc, comment;
    };
    const Case cases[] = {
        {"plain text", "\"plain text\"", "plain text", "plain text"},
        {R"(C:\Users\New)", R"("C:\\Users\\New")", R"(C:\\Users\\New)", R"(C:\Users\New)"},
        {R"(say "hi")", R"("say \"hi\"")", R"(say "hi\")", R"(say "hi")"},
        {R"(a """ b)", R"("a \"\"\" b")", R"(a \"\"" b)", R"(a """ b)"},
        {"line\rbreak\x01", R"("line\rbreak\x01")", R"(line\rbreak\x01)", R"(line\rbreak\x01)"},
        {"tab\there", "\"tab\there\"", "tab\there", "tab\there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(pyStr(c.in, '"'), c.str);
        EXPECT_EQ(pyDocText(c.in), c.doc);
        EXPECT_EQ(pyCommentText(c.in), c.comment);
    }
    EXPECT_EQ(pyStr("it's", '\''), R"('it\'s')");
}

TEST(PythonNames, Defaults) {
    struct Case {
        ast::Field f;
        bool enumTyped;
        std::string want;
    };
    const Case cases[] = {
        {withDefault(field("a", "bool"), "true"), false, "True"},
        {withDefault(field("a", "bool"), "false"), false, "False"},
        {withDefault(field("a", "string"), "\"anon\""), false, "\"anon\""},
        {withDefault(field("a", "string"), R"("C:\new\")"), false, R"("C:\\new\\")"},
        {withDefault(field("a", "int"), "18"), false, "18"},
        {withDefault(field("a", "int"), "-3"), false, "-3"},
        {withDefault(field("a", "float"), "-0.5"), false, "-0.5"},
        {withDefault(field("a", "int"), "007"), false, "7"},
        {withDefault(field("a", "int"), "0"), false, "0"},
        // Texts no Python number reads: kept as data, never as code.
        {withDefault(field("a", "int"), "abc"), false, "\"abc\""},
        {withDefault(field("a", "float"), "1.2.3"), false, "\"1.2.3\""},
        {withDefault(field("a", "Role"), "member"), true, "\"member\""},
        {withDefault(field("a", "Flag"), "true"), true, "\"true\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.f.Type + " " + c.f.Default);
        EXPECT_EQ(pyDefault(c.f, c.enumTyped), c.want);
    }
}

TEST(PythonNames, PathParamsAndIdentifiers) {
    EXPECT_EQ(pyFlaskRule("/users/:id"), "/users/<id>");
    EXPECT_EQ(pyFlaskRule("/orgs/:orgId/users/:userId"), "/orgs/<org_id>/users/<user_id>");
    EXPECT_EQ(pyFlaskRule("/a/:from/:self/:input/:e"), "/a/<from_>/<self_>/<input_>/<e_>");
    // The runtime helpers a view calls stay reachable from it.
    EXPECT_EQ(pyFlaskRule("/a/:_zarn_path/:problems"), "/a/<_zarn_path_>/<problems_>");
    EXPECT_EQ(pyFlaskRule("/a/:id/b/:id/c/:userId/:user_id"), "/a/<id>/b/<id2>/c/<user_id>/<user_id2>");
    EXPECT_EQ(pyFlaskRule("/files/:name.json/:2fa"), "/files/<name>.json/:2fa");
    // A number is the lowest free one from 2, also for a base that is itself numbered.
    EXPECT_EQ(pyFlaskRule("/:id/:id/:id2/:id/:id3"), "/<id>/<id2>/<id22>/<id3>/<id32>");

    EXPECT_EQ(pyFieldAttr("created_at"), "created_at");
    EXPECT_EQ(pyFieldAttr("class"), "class_");
    EXPECT_EQ(pyFieldAttr("model_config"), "model_config_");
    EXPECT_EQ(pyFieldAttr("json"), "json_");
    EXPECT_EQ(pyFieldAttr("_id"), "field_id");
    EXPECT_EQ(pyFieldAttr("__proto__"), "field__proto__");
    // Pydantic warns of any field in its protected namespaces.
    EXPECT_EQ(pyFieldAttr("model_dump"), "field_model_dump");
    EXPECT_EQ(pyFieldAttr("model_validate_x"), "field_model_validate_x");
    EXPECT_EQ(pyTypeName("User"), "User");
    EXPECT_EQ(pyTypeName("List"), "List_");
    EXPECT_EQ(pyTypeName("None"), "None_");
    EXPECT_EQ(pyTypeName("ValidationInfo"), "ValidationInfo_");
    EXPECT_EQ(pyMethodName("getById"), "get_by_id");
    EXPECT_EQ(pyMethodName("return"), "return_");
    // Module files: lower case, in the form Python imports them by (NFKC),
    // numbered where two meet; the types file of a keyword gets "_".
    using Files = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(pyModuleFiles({"UserProfiles", "Global", "global_", "Users", "USERS", "__init__", "\xC7\x84x"}),
              (Files{{"userprofiles", "userprofiles"},
                     {"global", "global_"},
                     {"global_", "global_2"},
                     {"users", "users"},
                     {"users2", "users2"},
                     {"__init__", "__init__2"},
                     {"d\xC5\xBEx", "d\xC5\xBEx"}}));
    EXPECT_EQ(pyLowerName("ÜberFlag"), "überflag");
}

// Numbering every repeat from 2 again made a path of n repeats cost n²
// lookups: 20,000 took most of a minute.
TEST(PythonEmitter, PathRepeatingOneParameter) {
    const ast::AST c = testsupport::repeatedParameterContract(20000);
    auto done = std::make_shared<std::promise<std::map<std::string, std::string>>>();
    auto tree = done->get_future();
    std::thread([done, c] { done->set_value(testsupport::renderBackend("python", c)); }).detach();
    ASSERT_EQ(tree.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto files = tree.get();
    const std::string& routes = files.at("routes/deep_routes.py");
    EXPECT_NE(routes.find("    def deep_get(p, p2, p3, "), std::string::npos);
    EXPECT_NE(routes.find("/<p19999>/<p20000>'"), std::string::npos);
    EXPECT_NE(files.at("interfaces/i_deep_service.py").find("p20000: str) -> Item:"), std::string::npos);
}

TEST(PythonEmitter, ParentsAreDeclaredBeforeChildren) {
    // Contract order is kept except that a class needs its base first.
    ast::AST c;
    c.Models.push_back(model("Admin", {field("level", "int")}, "User"));
    c.Models.push_back(model("Other", {}));
    c.Models.push_back(model("User", {field("name", "string")}, "Base"));
    c.Models.push_back(model("Base", {}));
    ast::Module m;
    m.Name = "Users";
    ast::Action a = action("get", "GET", "/");
    a.Output = "Admin";
    m.Actions = {a};
    c.Modules.push_back(m);

    const std::string schemas = schemasFile(c);
    auto pos = [&](const char* s) { return schemas.find(s); };
    EXPECT_LT(pos("class BaseSchema(_ZarnSchema):"), pos("class UserSchema(BaseSchema):"));
    EXPECT_LT(pos("class UserSchema(BaseSchema):"), pos("class AdminSchema(UserSchema):"));
    EXPECT_LT(pos("class AdminSchema(UserSchema):"), pos("class OtherSchema(_ZarnSchema):"));
    EXPECT_TRUE(hasLine(schemas, "    pass"));

    TempDir tmp;
    ASSERT_TRUE(emitAll(c, tmp.path()).ok());
    const std::string types = readText(stdfs::path(tmp.path()) / "types/users.py");
    EXPECT_LT(types.find("class Base(TypedDict"), types.find("class User(Base, total=False):"));
    EXPECT_LT(types.find("class User(Base"), types.find("class Admin(User, total=False):"));
}

TEST(PythonEmitter, ReimportsComeFromTheFirstOwnerSortedByOwner) {
    // Zeta declares X first, Alpha then Y; Both re-imports each from its
    // owner, one line per owner in owner order, names in contract order.
    ast::AST c;
    c.Models.push_back(model("Y", {}));
    c.Models.push_back(model("X", {field("y", "Y")}));
    c.Models.push_back(model("W", {}));
    auto mod = [](std::string name, std::vector<std::string> outputs) {
        ast::Module m;
        m.Name = std::move(name);
        for (auto& o : outputs) {
            ast::Action a = action("get" + o, "GET", "/" + o);
            a.Output = o;
            m.Actions.push_back(a);
        }
        return m;
    };
    c.Modules = {mod("Zeta", {"X"}), mod("Alpha", {"W"}), mod("Both", {"W", "X"})};
    TempDir tmp;
    ASSERT_TRUE(emitAll(c, tmp.path()).ok());
    EXPECT_EQ(readText(stdfs::path(tmp.path()) / "types/both.py"),
              "# AUTO-GENERATED BY ZARN \xE2\x80\x94 DO NOT EDIT\n"
              "from __future__ import annotations\n"
              "from .alpha import W  # noqa: F401\n"
              "from .zeta import Y, X  # noqa: F401\n"
              "\n");
}

TEST(PythonEmitter, KeywordFieldsInAChildModel) {
    // A keyword field is the schema's attribute in the typed dictionary too,
    // so a child model keeps the class syntax and its parent.
    ast::AST c;
    c.Models.push_back(model("Base", {field("id", "uuid")}));
    c.Models.push_back(model("Route", {field("from", "string"), optional(field("to", "Base"))}, "Base"));
    ast::Module m;
    m.Name = "Trips";
    ast::Action a = action("get", "GET", "/");
    a.Output = "Route";
    m.Actions = {a};
    c.Modules.push_back(m);
    TempDir tmp;
    ASSERT_TRUE(emitAll(c, tmp.path()).ok());
    const std::string types = readText(stdfs::path(tmp.path()) / "types/trips.py");
    EXPECT_TRUE(hasLine(types, "class Route(Base, total=False):")) << types;
    EXPECT_TRUE(hasLine(types, "    from_: str")) << types;
    const std::string schemas = readText(stdfs::path(tmp.path()) / "schemas/schemas.py");
    EXPECT_TRUE(hasLine(schemas, R"(    from_: str = Field(alias="from"))")) << schemas;
    EXPECT_TRUE(hasLine(schemas, "    to: Optional[BaseSchema] = None")) << schemas;
}

// A schema field named like a type its class annotates with would bind that
// name in the class body; Pydantic would then read `str` or `mode` as the
// field's default (None). Such fields, and an enum named str, are renamed.
TEST(PythonEmitter, FieldsNamedLikeAnnotationTypes) {
    ast::AST c;
    ast::Enum mode;
    mode.Name = "mode";
    mode.Values = {"fast", "slow"};
    ast::Enum str;
    str.Name = "str";
    str.Values = {"a"};
    c.Enums = {mode, str};
    c.Models.push_back(model("Job", {optional(field("str", "string")), optional(field("Int", "int")),
                                     optional(field("mode", "mode")), field("name", "string"), field("kind", "str")}));
    const std::string schemas = schemasFile(c);
    for (const char* line : {R"(str_ = Literal["a"])", R"(    str_2: Optional[str] = Field(default=None, alias="str"))",
                             R"(    int_: Optional[_ZarnInt] = Field(default=None, alias="Int"))",
                             R"(    mode2: Optional[mode] = Field(default=None, alias="mode"))", "    name: str",
                             "    kind: str_"}) {
        EXPECT_TRUE(hasLine(schemas, line)) << line << "\n" << schemas;
    }
}

TEST(PythonEmitter, EmptyModulesStillGiveValidBodies) {
    ast::AST c;
    ast::Module bare;
    bare.Name = "Internal";
    ast::Module described;
    described.Name = "Health";
    described.Description = "Reserved";
    c.Modules = {bare, described};
    const emitter::ContractIndex index(c);
    EXPECT_TRUE(hasLine(interfaceFile(index, 0), "    pass"));
    EXPECT_FALSE(hasLine(interfaceFile(index, 1), "    pass"));
    // The routes still check, at start-up, that the app was made ready.
    for (std::size_t m = 0; m < c.Modules.size(); ++m)
        EXPECT_TRUE(hasLine(routesFile(index, m),
                            "    _zarn_ready(app, 'register_" + pyLowerName(c.Modules[m].Name) + "_routes')"));
}

TEST(PythonEmitter, ShellDryRunMarkersAndIncremental) {
    const ast::AST c = workedExample();
    TempDir tmp;
    ASSERT_TRUE(emitAll(c, tmp.path()).ok());
    const auto full = readTree(tmp.path());

    // Hand-edited markers survive; generated files are rewritten.
    const stdfs::path root(tmp.path());
    std::ofstream(root / "routes/__init__.py") << "from .users_routes import *\n";
    std::ofstream(root / "types/__init__.py") << "# edited\n";
    std::ofstream(root / "types/admin.py") << "# edited\n";
    std::ofstream(root / "interfaces/i_admin_service.py") << "# edited\n";

    // An incremental run over Users rewrites the whole-contract files, Users'
    // own, and the types file of every module after Users (an edit to Users
    // can move a type into or out of them), and leaves Admin's other files
    // alone.
    ASSERT_TRUE(testsupport::emitToDir("python", c, tmp.path(), emitter::ModuleSelection::only({"Users"})).ok());
    auto after = readTree(tmp.path());
    EXPECT_EQ(after.at("routes/__init__.py"), "from .users_routes import *\n");
    EXPECT_EQ(after.at("types/__init__.py"), full.at("types/__init__.py"));
    EXPECT_EQ(after.at("types/admin.py"), full.at("types/admin.py"));
    EXPECT_EQ(after.at("interfaces/i_admin_service.py"), "# edited\n");
    EXPECT_EQ(after.at("types/users.py"), full.at("types/users.py"));

    // Selecting only Admin still re-imports User from users: ownership comes
    // from the whole contract.
    ASSERT_TRUE(testsupport::emitToDir("python", c, tmp.path(), emitter::ModuleSelection::only({"Admin"})).ok());
    after = readTree(tmp.path());
    after.at("routes/__init__.py") = full.at("routes/__init__.py");
    EXPECT_EQ(after, full);
}

TEST(PythonEmitter, StepFailuresAreWrapped) {
    // The first file of each step fails: the error names the step.
    struct Case {
        const char* blocked;
        const char* want;
    };
    const Case cases[] = {
        {"__init__.py", "cannot write __init__.py"},
        {"types/users.py", "types: cannot write types/users.py"},
        {"interfaces/i_users_service.py", "interface for Users: cannot write interfaces/i_users_service.py"},
        {"routes/users_routes.py", "routes for Users: cannot write routes/users_routes.py"},
        {"schemas/schemas.py", "pydantic schemas: cannot write schemas/schemas.py"},
    };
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
        auto st = backend()->Emit(workedExample(), emitter::ModuleSelection::all(), sink, {});
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().message(), c.want);
    }
}

// Fields that meet in one attribute are numbered in declaration order, the
// inherited ones first, so each keeps its own value under its wire name; a
// field a child declares again keeps its parent's attribute.
TEST(PythonEmitter, FieldsFoldedIntoOneAttributeAreNumbered) {
    ast::AST c;
    c.Models.push_back(model("User", {field("userId", "string"), field("user_id", "int"), field("UserId", "int")}));
    c.Models.push_back(model("Base", {field("model_dump", "string"), field("id", "int")}));
    c.Models.push_back(model("Child", {field("_model_dump", "string"), field("id", "int")}, "Base"));
    // A sibling of Child claims on its own.
    c.Models.push_back(model("Other", {field("_model_dump", "string")}, "Base"));
    const PyFieldAttrs attrs(c);
    using Attrs = std::vector<std::string>;
    auto of = [&](std::size_t p) { return Attrs(attrs.Of(p).begin(), attrs.Of(p).end()); };
    EXPECT_EQ(of(0), (Attrs{"user_id", "user_id2", "user_id3"}));
    EXPECT_EQ(of(1), (Attrs{"field_model_dump", "id"}));
    EXPECT_EQ(of(2), (Attrs{"field_model_dump2", "id"}));
    EXPECT_EQ(of(3), (Attrs{"field_model_dump2"}));
    const std::string schemas = schemasFile(c);
    for (const char* line : {R"(    user_id2: _ZarnInt = Field(alias="user_id"))",
                             R"(    field_model_dump2: str = Field(alias="_model_dump"))"})
        EXPECT_TRUE(hasLine(schemas, line)) << line << "\n" << schemas;
}

// Derived names that meet are numbered in contract order, never refused:
// module files (which a case-folding file system or the types package's own
// __init__.py would merge), service methods, Flask views across modules,
// and a helper class named like one of the contract's types.
TEST(PythonEmitter, ClashingNamesAreNumbered) {
    struct Case {
        const char* name;
        ast::AST contract;
        std::vector<std::pair<std::string, std::string>> lines;  // file, a line it holds
    };
    auto get = [](const char* name, const char* path) { return action(name, "GET", path); };
    std::vector<Case> cases;
    {
        ast::AST c;
        c.Modules = {testsupport::module("Users", "", {get("list", "/a")}),
                     testsupport::module("USERS", "", {get("get", "/b")})};
        cases.push_back({"modules meeting in one file", c,
                         {{"types/users2.py", "from __future__ import annotations"},
                          {"routes/users2_routes.py", "def register_users2_routes(app, service: IUSERSService) -> None:"},
                          {"types/__init__.py", "from .users2 import *  # noqa: F401,F403"}}});
    }
    {
        ast::AST c;
        c.Modules = {testsupport::module("__init__", "", {get("list", "/a")})};
        cases.push_back({"a module named like the package marker", c,
                         {{"types/__init__.py", "from .__init__2 import *  # noqa: F401,F403"},
                          {"interfaces/i___init___service.py", "from __future__ import annotations"}}});
    }
    {
        ast::AST c;
        c.Modules = {testsupport::module("M", "", {get("getUser", "/a"), get("GetUser", "/b")})};
        cases.push_back({"actions meeting in one method", c,
                         {{"interfaces/i_m_service.py", "    def get_user2(self) -> None:"},
                          {"routes/m_routes.py", "            service.get_user2()"},
                          {"routes/m_routes.py", "    app.add_url_rule('/b', 'm_get_user2', m_get_user2, methods=['GET'])"}}});
    }
    {
        ast::AST c;
        c.Modules = {testsupport::module("A_b", "", {get("c", "/a")}), testsupport::module("A", "", {get("b_c", "/b")})};
        cases.push_back({"views meeting across modules", c,
                         {{"routes/a_b_routes.py", "    def a_b_c():"}, {"routes/a_routes.py", "    def a_b_c2():"}}});
    }
    {
        ast::AST c;
        c.Modules = {testsupport::module("\xC7\x84x", "", {get("a", "/a")})};
        cases.push_back({"a module Python reads in normal form KC", c,
                         {{"routes/d\xC5\xBEx_routes.py", "from ..interfaces.i_d\xC5\xBEx_service import I\xC7\x84xService"}}});
    }
    {
        ast::AST c;
        c.Enums = {testsupport::enumOf("ItemSchema")};
        c.Models = {model("Item", {field("kind", "ItemSchema")}), model("IShopService", {field("id", "int")})};
        ast::Action a = get("get", "/a");
        a.Output = "IShopService";
        ast::Action b = get("item", "/b");
        b.Output = "Item";
        c.Modules = {testsupport::module("Shop", "", {a, b})};
        cases.push_back({"helpers named like the contract's types", c,
                         {{"schemas/schemas.py", "class ItemSchema2(_ZarnSchema):"},
                          {"schemas/schemas.py", "    kind: ItemSchema"},
                          {"interfaces/i_shop_service.py", "class IShopService2(ABC):"},
                          {"interfaces/i_shop_service.py", "    def get(self) -> IShopService:"},
                          {"routes/shop_routes.py", "            return jsonify(_zarn_output(ItemSchema2, result))"}}});
    }
    {
        // The escape of a name never takes another type's own name.
        ast::AST c;
        c.Enums = {testsupport::enumOf("List")};
        c.Models = {model("List_", {field("kind", "List")})};
        ast::Action a = get("get", "/a");
        a.Output = "List_";
        c.Modules = {testsupport::module("Shop", "", {a})};
        cases.push_back({"a type named like another's escape", c,
                         {{"types/shop.py", "List_2 = Literal[\"a\"]"},
                          {"types/shop.py", "class List_(TypedDict, total=False):"},
                          {"types/shop.py", "    kind: List_2"},
                          {"schemas/schemas.py", "    kind: List_2"}}});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(backend()->Check(c.contract).empty());
        const auto tree = testsupport::renderBackend("python", c.contract);
        for (const auto& [file, line] : c.lines) {
            ASSERT_EQ(tree.count(file), 1u) << file;
            EXPECT_TRUE(hasLine(tree.at(file), line)) << line << "\n" << tree.at(file);
        }
    }
}

// The README's app.py makes the app ready first and hands every module that
// names middleware a dict with each of its hooks.
TEST(PythonEmitter, ReadmeWiresInitAppAndHooks) {
    ast::Action open = action("open", "GET", "/");
    ast::Action both = action("both", "GET", "/both");
    both.Middleware = {"Auth", "Audit"};
    ast::AST c;
    c.Modules = {testsupport::module("Plain", "", {open}), testsupport::module("Guarded", "", {both})};
    const std::string body = backend()->Readme(c, {"api"}).Body;
    for (const char* line : {"from api.runtime import init_app", "init_app(app)", "register_plain_routes(app, PlainService())",
                             "def require_auth(view):",
                             R"(# register_guarded_routes(app, <your IGuardedService>, {"Auth": require_auth, "Audit": require_auth}))"})
        EXPECT_TRUE(hasLine(body, line)) << line << "\n" << body;
    EXPECT_LT(body.find("init_app(app)"), body.find("register_plain_routes(app"));

    c.Modules = {testsupport::module("Guarded", "", {both})};
    const std::string first = backend()->Readme(c, {"api"}).Body;
    EXPECT_NE(first.find("register_guarded_routes(app, GuardedService(), {\n    \"Auth\": require_auth,\n    \"Audit\": "
                         "require_auth,\n})"),
              std::string::npos)
        << first;
}

// The README tells precisely what is zarn's: the files written only where
// missing are the ones its note leaves to the application; every other file
// carries the banner that says it is rewritten.
TEST(PythonEmitter, ReadmeNamesTheFilesZarnLeavesToTheApplication) {
    const ast::AST c = workedExample();
    emitter::MemorySink sink;
    ASSERT_TRUE(backend()->Emit(c, emitter::ModuleSelection::all(), sink, {}).ok());
    const emitter::ReadmeSection readme = backend()->Readme(c, {"api"});
    std::size_t kept = 0;
    for (const auto& f : sink.Files()) {
        SCOPED_TRACE(f.Path);
        if (f.Mode == emitter::WriteMode::IfAbsent) {
            ++kept;
            EXPECT_NE(readme.Ownership.find("`" + f.Path + "`"), std::string::npos) << readme.Ownership;
            EXPECT_NE(readme.Body.find("`" + f.Path + "`"), std::string::npos);
        } else {
            EXPECT_EQ(f.Content.rfind(kBanner, 0), 0u) << f.Content.substr(0, 80);
        }
    }
    EXPECT_EQ(kept, 4u);
    EXPECT_NE(readme.Body.find("in the folder you run `zarn generate` from, so that it imports the package as `api`"),
              std::string::npos)
        << readme.Body;
}

// A query's list and JSON fields come from the whole chain of parents, the
// model's own first. Walking the chain afresh for every action made many
// actions reading one long chain quadratic (20,000 of each took a minute).
TEST(PythonEmitter, QueryFieldsAlongInheritance) {
    ast::Field inner = optional(field("inner", "A"));
    ast::Field scores = mapOf("scores", "int");
    ast::AST c;
    c.Models = {model("A", {array(field("tags", "string")), inner}), model("B", {field("plain", "string")}, "A"),
                model("C", {scores, array(field("xs", "int"))}, "B")};
    ast::Action find = action("find", "GET", "/c");
    find.Query = "C";
    ast::Action fromB = action("fromB", "GET", "/b");
    fromB.Input = "B";
    c.Modules = {testsupport::module("Q", "", {find, fromB})};
    const std::string routes = testsupport::renderBackend("python", c).at("routes/q_routes.py");
    EXPECT_NE(routes.find("query = _zarn_input(CSchema, _zarn_query(request.args, CSchema, lists=('xs', 'tags'), "
                          "nested=('scores', 'inner')))"),
              std::string::npos)
        << routes;
    EXPECT_NE(routes.find("input = _zarn_input(BSchema, _zarn_query(request.args, BSchema, lists=('tags',), nested=('inner',)))"),
              std::string::npos)
        << routes;

    // A ring of parents (which validation rejects) still ends.
    ast::AST ring;
    ring.Models = {model("R", {array(field("xs", "int"))}, "S"), model("S", {}, "R")};
    ast::Action get = action("get", "GET", "/r");
    get.Query = "R";
    ring.Modules = {testsupport::module("Q", "", {get})};
    const emitter::ContractIndex ringIndex(ring);
    EXPECT_NE(routesFile(ringIndex, 0).find("_zarn_query(request.args, RSchema, lists=('xs'"), std::string::npos);

    ast::AST chain;
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        chain.Models.push_back(model(numbered("M", i), {field("f", "string")}, i + 1 < n ? numbered("M", i + 1) : ""));
    chain.Models.back().Fields.push_back(array(field("last", "int")));
    ast::Module big;
    big.Name = "Big";
    for (int i = 0; i < n; ++i) {
        ast::Action a = action(numbered("a", i), "GET", numbered("/m", i));
        a.Query = "M0";
        big.Actions.push_back(a);
    }
    chain.Modules = {big};
    auto done = std::make_shared<std::promise<std::string>>();
    auto text = done->get_future();
    std::thread([done, chain] {
        const emitter::ContractIndex index(chain);
        done->set_value(routesFile(index, 0));
    }).detach();
    ASSERT_EQ(text.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(text.get().find("query = _zarn_input(M0Schema, _zarn_query(request.args, M0Schema, lists=('last',)))"),
              std::string::npos);
}

// How values cross the wire: queries (and a GET's input, which travels in the
// query string) through their schemas with list and JSON fields named by
// their contract names; lists of maps; checked dates and ids.
TEST(PythonEmitter, WireShapes) {
    ast::AST c;
    ast::Field tags = field("tagNames", "string");
    tags.IsArray = true;
    ast::Field rows = field("rows", "Map");
    rows.IsMap = true;
    rows.IsArray = true;
    rows.MapValueType = "int";
    ast::Field near = field("near", "Spot");
    near.Optional = true;
    c.Models = {model("Spot", {field("at", "datetime"), optional(field("day", "date")), field("id", "uuid")}),
                model("Find", {tags, rows, near})};
    ast::Action find = action("find", "GET", "/find");
    find.Input = "Find";
    ast::Action spot = action("spot", "POST", "/spot");
    spot.Input = "Spot";
    spot.Output = "Spot";
    // A body and a query: the problems of both come in one answer.
    ast::Action both = action("both", "POST", "/spot/:id");
    both.Input = "Spot";
    both.Query = "Find";
    ast::Module m;
    m.Name = "Map";
    m.Actions = {find, spot, both};
    c.Modules = {m};
    TempDir tmp;
    ASSERT_TRUE(emitAll(c, tmp.path()).ok());
    const std::string routes = readText(stdfs::path(tmp.path()) / "routes/map_routes.py");
    const std::string schemas = readText(stdfs::path(tmp.path()) / "schemas/schemas.py");
    const std::string types = readText(stdfs::path(tmp.path()) / "types/map.py");
    const struct {
        const std::string* text;
        const char* line;
    } cases[] = {
        {&routes, "            input = _zarn_input(FindSchema, _zarn_query(request.args, FindSchema, lists=('tagNames', 'rows'), "
                  "nested=('rows', 'near')))"},
        {&routes, "            input = _zarn_input(SpotSchema, _zarn_body())"},
        {&routes, "            return jsonify(_zarn_output(SpotSchema, result)), 201"},
        {&routes, "        id = _zarn_path(id)"},
        {&routes, "        problems = []"},
        {&routes, "            problems += e.details"},
        {&routes, "            return ValidationFailed(problems).response()"},
        {&schemas, "    tag_names: List[str] = Field(alias=\"tagNames\")"},
        {&schemas, "    rows: List[Dict[str, _ZarnInt]]"},
        {&schemas, "    at: _ZarnDateTime"},
        {&schemas, "    day: Optional[_ZarnDate] = None"},
        {&schemas, "    id: _ZarnUuid"},
        {&types, "    rows: List[Dict[str, int]]"},
        {&types, "    tag_names: List[str]"},
    };
    for (const auto& t : cases) EXPECT_TRUE(hasLine(*t.text, t.line)) << t.line << "\n" << *t.text;
}

// The document is embedded where it is served: at the default path, at a
// moved one (the path a Python literal like any text), and nowhere with
// "serve": false, when runtime.py does not import it either. A path Flask
// would read as a parameter is refused.
TEST(PythonEmitter, ServesTheOpenAPIDocumentWhereConfigured) {
    const ast::AST c = workedExample();
    struct Case {
        const char* serve;
        const char* pathLine;  // the line of openapi.py that names it; null: no openapi.py
    };
    for (const Case& t : {Case{"/openapi.json", "OPENAPI_PATH = '/openapi.json'"},
                          Case{"/docs/it's/api.json", R"(OPENAPI_PATH = '/docs/it\'s/api.json')"},
                          Case{"", nullptr}}) {
        SCOPED_TRACE(t.serve);
        emitter::EmitOptions opts;
        opts.OpenAPI.Serve = t.serve;
        opts.OpenAPI.Title = "Users 'API'";
        emitter::MemorySink sink;
        ASSERT_TRUE(backend()->Emit(c, emitter::ModuleSelection::all(), sink, opts).ok());
        const auto tree = sink.Tree();
        const std::string& runtime = tree.at("runtime.py");
        const bool served = t.pathLine != nullptr;
        EXPECT_EQ(tree.count("openapi.py"), served ? 1u : 0u);
        EXPECT_EQ(hasLine(runtime, "from .openapi import OPENAPI_DOCUMENT, OPENAPI_PATH"), served);
        EXPECT_EQ(hasLine(runtime, "    app.add_url_rule(OPENAPI_PATH, 'zarn:openapi', _openapi_document, "
                                   "methods=['GET'])"),
                  served);
        if (!served) {
            EXPECT_EQ(runtime.find("openapi"), std::string::npos) << runtime;
            continue;
        }
        const std::string& file = tree.at("openapi.py");
        EXPECT_TRUE(hasLine(file, t.pathLine)) << file;
        // The document the options give, one literal per line (its quotes
        // escaped), the last without a line break; the byte-exact round trip
        // is the toolchain test's.
        EXPECT_TRUE(hasLine(file, R"(    '    "title": "Users \'API\'",\n')")) << file;
        EXPECT_EQ(file.substr(file.size() - 10), "    '}'\n)\n");
    }
}

}  // namespace
}  // namespace zarn::python
