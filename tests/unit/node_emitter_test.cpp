// The Node backend: whole trees against golden files, and the rules that
// matter checked one by one (declaration ownership, schema order, escaping,
// incremental runs, routes).
#include <gtest/gtest.h>

#include "backends/node/node.h"
#include "emitter/emitter.h"
#include "emitter/helpers.h"
#include "emitter/tshelpers/tstext.h"
#include "node_fixtures.h"
#include "openapi/openapi.h"

namespace zarn {
namespace {

using namespace nodetest;

// Contracts are built in memory, rendered through the backend named "node" into a map from
// relative path to file text, and then checked by looking up a path and searching its text. Most
// tests take this route through emitNode and match whole lines with hasLine. Some go lower and
// call the schema writer or the default normaliser directly. The failure tests call Emit
// themselves, because they need the returned status and its message rather than the rendered tree.
// With no selection given, emitNode renders all modules; the incremental test passes one to narrow
// the run.
std::map<std::string, std::string> emitNode(const ast::AST& contract,
                                            const emitter::ModuleSelection& selection = emitter::ModuleSelection::all()) {
    return testsupport::renderBackend("node", contract, selection);
}

// Matches a complete line, indentation included: "id: string;" does not match "  id: string;". The
// newline put before the text lets the first line match as well. The line must be followed by a
// newline, so an unterminated last line is not found.
bool hasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}


TEST(NodeEmitter, WorkedExampleLines) {
    const auto tree = emitNode(example());
    struct Case {
        const char* file;
        const char* line;
    } cases[] = {
        {"types/users.ts", "/** Account role */"},
        {"types/users.ts", "export type Role = \"admin\" | \"member\";"},
        {"types/users.ts", "  id: string;"},
        {"types/users.ts", "  role: Role;"},
        {"types/users.ts", "  address?: Address;"},
        {"types/users.ts", "  tags: string[];"},
        {"types/users.ts", "  scores: Record<string, number>;"},
        {"types/users.ts", "  createdAt: string;"},
        {"types/users.ts", "  age?: number;"},
        {"types/users.ts", "  active: boolean;"},
        {"types/users.ts", "  nickname: string;"},
        {"schemas/schemas.ts", "export const RoleSchema = z.enum(['admin', 'member'], { message: 'expected Role' });"},
        {"schemas/schemas.ts", "  id: zUuid,"},
        {"schemas/schemas.ts", "  role: RoleSchema,"},
        {"schemas/schemas.ts", "  address: AddressSchema.optional(),"},
        {"schemas/schemas.ts", "  tags: z.array(zString, { message: 'expected a list' }),"},
        {"schemas/schemas.ts", "  scores: z.record(z.string(), zInt, { message: 'expected a map' }),"},
        {"schemas/schemas.ts", "  createdAt: zDateTime,"},
        {"schemas/schemas.ts", "  role: RoleSchema.default('member'),"},
        {"schemas/schemas.ts", "  age: zInt.default(18),"},
        {"schemas/schemas.ts", "  active: zBool.default(true),"},
        {"schemas/schemas.ts", "  nickname: zString.default('anon'),"},
        // Only the scalars the contract uses are declared.
        {"schemas/schemas.ts", "const zBool = z.boolean({ message: 'expected bool' });"},
        {"interfaces/IUsersService.ts",
         "import type { User, UserFilter, CreateUser, Address, Role } from '../types/users';"},
        {"interfaces/IUsersService.ts", "  listUsers(query: UserFilter): Promise<User[]>;"},
        {"interfaces/IUsersService.ts", "  updateUser(id: string, input: CreateUser): Promise<User>;"},
        {"interfaces/IUsersService.ts", "  deleteUser(id: string): Promise<void>;"},
        {"interfaces/IUsersService.ts", "  ping(): Promise<void>;"},
        {"routes/users.routes.ts", "import type { IUsersService } from '../interfaces/IUsersService';"},
        {"routes/users.routes.ts",
         "export function usersRouter(router: any, service: IUsersService, middleware: Middleware): void {"},
        // Hooks run before the body is read, and a missing one fails at start-up.
        {"routes/users.routes.ts",
         "  router.post('/api/users', middleware.auth, readBody, async (req: any, res: any) => {"},
        {"routes/users.routes.ts", "  requireMiddleware('usersRouter', middleware, ['auth', 'admin']);"},
        {"routes/users.routes.ts",
         "  router.delete('/api/users/:id', middleware.auth, middleware.admin, async (req: any, res: any) => {"},
        {"routes/users.routes.ts", "      const result = await service.updateUser(req.params.id, input);"},
        {"routes/users.routes.ts", "      res.status(204).end();"},
        {"routes/users.routes.ts", "      res.status(201).json(result);"},
        // The query reaches the service converted and validated.
        {"routes/users.routes.ts",
         "const fieldsOfUserFilter: QueryField[] = [['role', 'string', false], ['limit', 'int', false], "
         "['active', 'bool', false], ['search', 'string', false]];"},
        {"routes/users.routes.ts", "      const query = parseQuery(UserFilterSchema, req.query, fieldsOfUserFilter);"},
        {"routes/users.routes.ts", "      sendError(req, res, err);"},
        {"routes/users.routes.ts", "  knownRoute(router, 'DELETE', '/api/users/:id');"},
        {"routes/users.routes.ts", "      const result = await service.listUsers(query);"},
        {"routes/users.routes.ts", "import { CreateUserSchema, UserFilterSchema } from '../schemas/schemas';"},
        {"index.ts", "export * from './schemas/schemas';"},
        {"routes/runtime.ts", "export function finishRouter(router: any): void {"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.line);
        ASSERT_TRUE(tree.count(c.file));
        EXPECT_TRUE(hasLine(tree.at(c.file), c.line)) << tree.at(c.file);
    }
    EXPECT_NE(tree.at("interfaces/IUsersService.ts").find("';\n\n/** User accounts */\n\nexport interface IUsersService {\n"),
              std::string::npos);
}

// Each type is declared in the first module that uses it; later modules
// re-export it (type-only) and import what their own declarations use.
TEST(NodeEmitter, TypeOwnership) {
    // Files are compared whole here, banner included, so an extra declaration or a second
    // re-export of the same name fails too.
    const std::string banner(node::kBanner);
    auto tree = emitNode(example());
    // Admin outputs User, which pulls in Address and Role. Users comes first in the contract and
    // already declares all three, so Admin's file is nothing but a re-export, with the names in
    // the order the contract declares them.
    EXPECT_EQ(tree.at("types/admin.ts"), banner + "export type { Role, Address, User } from './users';\n");
    EXPECT_EQ(tree.at("types/index.ts"), banner + "export * from './users';\nexport * from './admin';\n");

    // Module B is declared first and owns Shared; C owns Tag; module A uses
    // both, declares Wrapper around them and must import both.
    ast::AST c;
    c.Models = {model("Shared", {field("x", "int")}), model("Tag", {field("t", "string")}),
                model("Wrapper", {field("s", "Shared"), array(field("tags", "Tag"))})};
    // Builds a GET action that does nothing but output the given type, which is enough to make its
    // module reach that type. The explicit std::string is needed because two C strings cannot be
    // joined with +.
    auto out = [](const char* name, const char* type) {
        auto a = action(name, "GET", std::string("/") + name);
        a.Output = type;
        return a;
    };
    // Zeta stands before Beta so that contract order and alphabetical order disagree. The expected
    // text below names './beta' before './zeta', which shows that imports are sorted by file and
    // do not follow the modules.
    c.Modules = {module("Zeta", "", {out("z", "Shared")}), module("Beta", "", {out("b", "Tag")}),
                 module("Alpha", "", {out("a", "Wrapper")}), module("Empty", "", {})};
    tree = emitNode(c);
    // Both forms are needed for the same name: `export type { Tag } from` passes the type on but
    // does not bring it into the file's own scope, so without the `import type` line Wrapper could
    // not refer to Tag.
    EXPECT_EQ(tree.at("types/alpha.ts"),
              banner +
                  "import type { Tag } from './beta';\n"
                  "import type { Shared } from './zeta';\n"
                  "export type { Tag } from './beta';\n"
                  "export type { Shared } from './zeta';\n"
                  "\n"
                  "export interface Wrapper {\n  s: Shared;\n  tags: Tag[];\n}\n\n");
    // A file with nothing to declare or share is still a module.
    EXPECT_EQ(tree.at("types/empty.ts"), banner + "export {};\n");

    // So is the index of a contract without modules.
    ast::AST bare;
    // Lone is used by no module, so no types file declares it. The root index still exports the
    // schemas file, which does not depend on modules being present.
    bare.Models = {model("Lone", {field("x", "int")})};
    tree = emitNode(bare);
    EXPECT_EQ(tree.at("types/index.ts"), banner + "export {};\n");
    EXPECT_EQ(tree.at("index.ts"), banner + "export * from './types';\nexport * from './schemas/schemas';\n");
}

// File bases and router names lower-case the whole module name, letters
// beyond ASCII included.
TEST(NodeEmitter, NonAsciiModuleNames) {
    ast::AST c;
    c.Models = {model("Arzt", {field("id", "uuid")})};
    auto a = action("liste", "GET", "/aerzte");
    a.Output = "Arzt";
    c.Modules = {module("ÄrzteListe", "", {a})};
    const auto tree = emitNode(c);
    ASSERT_TRUE(tree.count("types/ärzteliste.ts"));
    ASSERT_TRUE(tree.count("routes/ärzteliste.routes.ts"));
    ASSERT_TRUE(tree.count("interfaces/IÄrzteListeService.ts"));
    EXPECT_TRUE(hasLine(tree.at("types/index.ts"), "export * from './ärzteliste';"));
    EXPECT_TRUE(hasLine(tree.at("interfaces/IÄrzteListeService.ts"),
                        "import type { Arzt } from '../types/ärzteliste';"));
    EXPECT_TRUE(hasLine(tree.at("routes/ärzteliste.routes.ts"),
                        "export function ärztelisteRouter(router: any, service: IÄrzteListeService): void {"));
}

// An enum named only as an action's output is declared with the module's
// types, since the service interface imports it by name.
TEST(NodeEmitter, EnumUsedOnlyAsOutputIsDeclared) {
    // The contract has no model at all, so the enum can be found through the action's output and
    // in no other way. If just model fields were followed, the interface would import a name that
    // its types file does not export.
    ast::AST c;
    ast::Enum fmt;
    fmt.Name = "Format";
    fmt.Values = {"csv", "json"};
    c.Enums.push_back(fmt);
    auto a = action("format", "GET", "/format");
    a.Output = "Format";
    c.Modules = {module("Export", "", {a})};
    auto tree = emitNode(c);
    EXPECT_TRUE(hasLine(tree.at("types/export.ts"), "export type Format = \"csv\" | \"json\";"));
    EXPECT_TRUE(hasLine(tree.at("interfaces/IExportService.ts"), "import type { Format } from '../types/export';"));
}

// Schemas are values: each may only use schemas above it.
TEST(NodeEmitter, SchemaOrder) {
    struct Case {
        const char* name;
        std::vector<ast::Model> models;
        std::vector<std::string> want;  // fragments, in this order
        std::vector<std::string> absent;
    };
    std::vector<Case> cases = {
        {"contract order kept when it works",
         {model("A", {field("x", "int")}), model("B", {field("a", "A")}), model("C", {field("b", "B")}, "A")},
         {"export const ASchema = z.object({", "export const BSchema = z.object({\n  a: ASchema,",
          "export const CSchema = ASchema.extend({"},
         {"z.lazy", "import type"}},
        {"forward reference moves the model down",
         {model("Order", {field("ship", "Address")}), model("Address", {field("city", "string")})},
         {"export const AddressSchema", "export const OrderSchema = z.object({\n  ship: AddressSchema,"},
         {"z.lazy"}},
        {"parent declared after its child",
         {model("Admin", {field("level", "int")}, "User"), model("User", {field("id", "uuid")})},
         {"export const UserSchema", "export const AdminSchema = UserSchema.extend({"},
         {"z.lazy"}},
        {"self reference is lazy and typed",
         {model("Node", {optional(field("parent", "Node")), array(field("kids", "Node")), mapOf("byName", "Node")})},
         {"import type * as types from '../types';",
          "export const NodeSchema: z.ZodType<types.Node, any, any> = z.object({",
          "  parent: z.lazy(() => NodeSchema).optional(),", "  kids: z.array(z.lazy(() => NodeSchema), { message: 'expected a list' }),",
          "  byName: z.record(z.string(), z.lazy(() => NodeSchema), { message: 'expected a map' }),"},
         {}},
        {"two-model cycle",
         {model("A", {field("b", "B")}), model("B", {optional(field("a", "A"))})},
         {"export const BSchema = z.object({\n  a: z.lazy(() => ASchema).optional(),",
          "export const ASchema: z.ZodType<types.A, any, any> = z.object({\n  b: BSchema,"},
         {"BSchema:"}},
        {"a child of a typed schema joins with and()",
         {model("T", {optional(field("next", "T"))}), model("U", {field("u", "int")}, "T")},
         {"export const TSchema: z.ZodType<types.T, any, any> = z.object({",
          "export const USchema = TSchema.and(z.object({\n  u: zInt,\n}, { message: 'expected an object' }));"},
         {"TSchema.extend"}},
        {"a field whose target extends the current model",
         {model("Base", {optional(field("child", "Child"))}), model("Child", {field("n", "int")}, "Base")},
         {"export const BaseSchema = z.object({\n  child: z.lazy(() => ChildSchema).optional(),",
          "export const ChildSchema: z.ZodType<types.Child, any, any> = BaseSchema.extend({"},
         {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ast::AST contract;
        contract.Models = c.models;
        // One module reaches every model, so each has a declared interface.
        std::vector<ast::Action> actions;
        for (const auto& m : c.models) {
            auto a = action("get" + m.Name, "GET", "/" + m.Name);
            a.Output = m.Name;
            actions.push_back(a);
        }
        contract.Modules = {module("M", "", actions)};
        const std::string text = node::zodSchemasFile(node::Index(contract));
        std::size_t at = 0;
        for (const auto& w : c.want) {
            auto found = text.find(w, at);
            ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << w << "\n" << text;
            at = found + w.size();
        }
        for (const auto& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a << "\n" << text;
    }
}

// A self-referencing model that no module declares cannot name an
// interface; its schema is typed loosely instead.
TEST(NodeEmitter, SchemaOfUndeclaredRecursiveModel) {
    // There is no module, so `types.Tree` does not exist. `z.ZodTypeAny` still gives the constant
    // a written type, which ends the circular inference, and it needs no import from the types
    // folder.
    ast::AST c;
    c.Models = {model("Tree", {array(field("kids", "Tree"))})};
    const std::string text = node::zodSchemasFile(node::Index(c));
    EXPECT_NE(text.find("export const TreeSchema: z.ZodTypeAny = z.object({"), std::string::npos) << text;
    EXPECT_EQ(text.find("import type"), std::string::npos);
}

// Numbers and booleans come out bare, and other text becomes a single-quoted literal. A lone "-"
// starts like a number but is text. Outer double quotes are dropped, so `""` gives an empty
// literal. The path ends in a backslash on purpose: left single, it would escape the closing
// quote. The bytes E2 80 A8 are U+2028, a line separator, written as an escape; the z after them
// also ends the C++ hex escape, which would swallow a letter from a to f.
TEST(NodeEmitter, Defaults) {
    struct {
        const char* in;
        const char* want;
    } cases[] = {
        {"-3", "-3"},
        {"2.5", "2.5"},
        {"-", "'-'"},
        {"member", "'member'"},
        {"true", "true"},
        {"false", "false"},
        {"\"anon\"", "'anon'"},
        {"\"\"", "''"},
        // Contract texts stay texts: quotes and backslashes are escaped.
        {"\"it's\"", "'it\\'s'"},
        {"\"C:\\new\\temp\\\"", "'C:\\\\new\\\\temp\\\\'"},
        {"\"a\xE2\x80\xA8z\"", "'a\\u2028z'"},
    };
    for (const auto& c : cases) EXPECT_EQ(node::normaliseDefault(c.in), c.want) << c.in;
}

// Express tries routes in registration order: a fixed segment must be
// registered before a parameter of the same method that would swallow it.
TEST(NodeEmitter, ShadowedRoutesRegisterFirst) {
    ast::AST c;
    auto a = [](const char* name, const char* method, const char* path) { return action(name, method, path); };
    // The parameter routes are listed first, so contract order would send GET /api/items/count to
    // getItem with id "count". The two DELETE routes repeat the problem for a second method.
    c.Modules = {module("Items", "/api",
                        {a("getItem", "GET", "/items/:id"), a("deleteItem", "DELETE", "/items/:id"),
                         a("count", "GET", "/items/count"), a("purge", "DELETE", "/items/all"),
                         a("sub", "GET", "/items/:id/sub")})};
    // Copied into a string, not bound by reference, because the map returned by emitNode is gone
    // at the end of the statement.
    const std::string text = emitNode(c).at("routes/items.routes.ts");
    // The searched texts include the closing quote, so '/api/items/:id' does not match the longer
    // '/api/items/:id/sub'.
    auto pos = [&](const char* s) { return text.find(s); };
    EXPECT_LT(pos("router.get('/api/items/count'"), pos("router.get('/api/items/:id'"));
    EXPECT_LT(pos("router.delete('/api/items/all'"), pos("router.delete('/api/items/:id'"));
    // Routes that do not overlap keep contract order.
    EXPECT_LT(pos("router.get('/api/items/:id'"), pos("router.delete('/api/items/:id'"));
    // These two differ in their number of segments, so neither can take the other's requests and
    // no move is needed.
    EXPECT_LT(pos("router.get('/api/items/:id'"), pos("router.get('/api/items/:id/sub'"));
}

TEST(NodeEmitter, ReservedParameterNames) {
    ast::AST c;
    auto a = action("find", "GET", "/by/:class/:from/:id/:id");
    c.Modules = {module("Docs", "", {a})};
    auto tree = emitNode(c);
    EXPECT_TRUE(hasLine(tree.at("interfaces/IDocsService.ts"),
                        "  find(class2: string, from: string, id: string, id2: string): Promise<void>;"));
    EXPECT_TRUE(hasLine(tree.at("routes/docs.routes.ts"),
                        "      await service.find(req.params.class, req.params.from, req.params.id, req.params.id);"));
}

// Short lists are searched in place and long ones through sets, so a module
// with many schemas, middleware and path parameters crosses both.
TEST(NodeEmitter, LongListsKeepFirstAppearanceOrder) {
    ast::AST c;
    std::vector<ast::Action> actions;
    std::string imports, middleware;
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i % 20);  // every name twice
        c.Models.push_back(model("In" + std::to_string(i), {field("x", "string")}));
        ast::Action a = action("act" + std::to_string(i), "POST", "/a" + std::to_string(i));
        a.Input = "In" + n;
        a.Middleware = {"Mw" + n, "Mw0"};
        actions.push_back(a);
        if (i < 20) {
            imports += (i ? ", In" : "In") + n + "Schema";
            middleware += "  Mw" + n + ": (req: any, res: any, next: (err?: unknown) => void) => void;\n";
        }
    }
    // Nine distinct parameters, one more than are written without ParamNames.
    actions.push_back(action("deep", "GET", "/d/:a/:b/:c/:d/:e/:f/:g/:h/:i"));
    c.Modules = {module("Many", "", actions)};
    const auto tree = emitNode(c);
    const std::string& routes = tree.at("routes/many.routes.ts");
    EXPECT_TRUE(hasLine(routes, "import { " + imports + " } from '../schemas/schemas';"));
    EXPECT_NE(routes.find("export interface Middleware {\n" + middleware + "}\n"), std::string::npos);
    EXPECT_TRUE(hasLine(tree.at("interfaces/IManyService.ts"),
                        "  deep(a: string, b: string, c: string, d: string, e: string, f: string, g: string, "
                        "h: string, i: string): Promise<void>;"));
    // A path parameter named like a taken name still gets its suffix.
    c.Modules = {module("Few", "", {action("find", "GET", "/f/:input/:a/:a")})};
    c.Modules[0].Actions[0].Input = "In0";
    EXPECT_TRUE(hasLine(emitNode(c).at("interfaces/IFewService.ts"),
                        "  find(input2: string, a: string, a2: string, input: In0): Promise<void>;"));
}

// A query model's conversions list inherited fields first; a field declared
// again keeps its ancestor's place and takes the child's type. Models of a
// few fields and of many take different paths.
TEST(NodeEmitter, QueryKindsOfInheritedFields) {
    for (int extra : {0, 40}) {
        SCOPED_TRACE(extra);
        ast::AST c;
        std::vector<ast::Field> base = {field("page", "string"), field("tags", "string")};
        for (int i = 0; i < extra; ++i) base.push_back(field(std::string(1, 's') += std::to_string(i), "string"));
        c.Models = {model("Base", base),
                    model("Q", {field("limit", "int"), field("page", "int"), array(field("tags", "string"))}, "Base")};
        ast::Action a = action("list", "GET", "/q");
        a.Query = "Q";
        c.Modules = {module("Qs", "", {a})};
        std::string fields = "[['page', 'int', false], ['tags', 'string', true]";
        for (int i = 0; i < extra; ++i) fields += ", ['s" + std::to_string(i) + "', 'string', false]";
        fields += ", ['limit', 'int', false]]";
        EXPECT_TRUE(hasLine(emitNode(c).at("routes/qs.routes.ts"), "const fieldsOfQ: QueryField[] = " + fields + ";"));
    }
}

// A GET has no body: its input is read from the query string, converted
// like a query.
TEST(NodeEmitter, GetInputComesFromTheQuery) {
    ast::AST c;
    c.Models = {model("Find", {field("name", "string"), optional(field("limit", "int"))})};
    auto get = action("find", "GET", "/find");
    get.Input = "Find";
    auto post = action("add", "POST", "/add");
    post.Input = "Find";
    c.Modules = {module("M", "", {get, post})};
    const std::string text = emitNode(c).at("routes/m.routes.ts");
    EXPECT_TRUE(hasLine(text, "const fieldsOfFind: QueryField[] = [['name', 'string', false], ['limit', 'int', false]];"))
        << text;
    EXPECT_TRUE(hasLine(text, "      const input = parseQuery(FindSchema, req.query, fieldsOfFind);"));
    EXPECT_TRUE(hasLine(text, "      const input = parseBody(FindSchema, req.body);"));
    EXPECT_TRUE(hasLine(text, "  router.get('/find', async (req: any, res: any) => {"));
    EXPECT_TRUE(hasLine(text, "  router.post('/add', readBody, async (req: any, res: any) => {"));
}

// The routers share routes/runtime.ts, written only when there are routers;
// each router imports what it uses, and the schemas file declares only the
// scalars the contract uses, so strict compiler settings find nothing unused.
TEST(NodeEmitter, SharedCodeIsWrittenWhereUsed) {
    ast::AST c;
    c.Models = {model("Note", {field("title", "string"), optional(field("due", "date"))})};
    auto tree = emitNode(c);
    EXPECT_FALSE(tree.count("routes/runtime.ts"));
    const std::string& schemas = tree.at("schemas/schemas.ts");
    for (const char* used : {"const zString = ", "const zDate = ", "function isDate(", "function daysIn("})
        EXPECT_NE(schemas.find(used), std::string::npos) << used << "\n" << schemas;
    for (const char* unused : {"zInt", "zFloat", "zBool", "zDateTime", "zUuid", "isDateTime", "isUuid"})
        EXPECT_EQ(schemas.find(unused), std::string::npos) << unused << "\n" << schemas;

    auto get = action("all", "GET", "/notes");
    get.Output = "Note";
    auto post = action("add", "POST", "/notes");
    post.Input = "Note";
    c.Modules = {module("Reads", "", {get}), module("Writes", "", {post})};
    tree = emitNode(c);
    EXPECT_TRUE(tree.count("routes/runtime.ts"));
    EXPECT_TRUE(hasLine(tree.at("routes/reads.routes.ts"), "import { knownRoute, sendError } from './runtime';"));
    EXPECT_TRUE(hasLine(tree.at("routes/writes.routes.ts"),
                        "import { parseBody, readBody, knownRoute, sendError } from './runtime';"));
}

// An incremental run rewrites the selected modules' files, and every file
// it writes is the one a full run writes.
TEST(NodeEmitter, IncrementalRunMatchesFullRun) {
    const ast::AST contract = example();
    const auto full = emitNode(contract);
    const auto partial = emitNode(contract, emitter::ModuleSelection::only({"Admin"}));
    std::vector<std::string> names;
    for (const auto& [name, text] : partial) {
        names.push_back(name);
        ASSERT_TRUE(full.count(name)) << name;
        EXPECT_EQ(text, full.at(name)) << name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"index.ts", "interfaces/IAdminService.ts", "package.json",
                                               "routes/admin.routes.ts", "routes/openapi.ts", "routes/runtime.ts",
                                               "schemas/schemas.ts", "types/admin.ts",
                                               "types/index.ts"}));
}

TEST(NodeEmitter, FailureNamesTheStep) {
    testsupport::FailingSink sink;
    // The sink refuses writes, so the run stops at its first file. The message carries the step,
    // "types", before the sink's own problem, and Emit returns it as a status.
    auto st = testsupport::backendNamed("node").Emit(example(), emitter::ModuleSelection::all(), sink, {});
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), "types: cannot write types/users.ts");
}

// A type name TypeScript cannot declare is the contract's public name, so
// Check reports it where it is declared; generate runs Check first.
TEST(NodeEmitter, TypeNamesTypeScriptCannotDeclareAreReported) {
    ast::AST contract;
    contract.Models = {model("await", {field("x", "int")}), model("Array", {field("x", "int")}),
                       model("Fine", {field("x", "int")})};
    contract.Models[0].SourceFile = contract.Models[1].SourceFile = "api.zarn";
    contract.Models[0].Line = 3;
    contract.Models[1].Line = 7;
    contract.Enums = {testsupport::enumOf("if")};
    contract.Enums[0].SourceFile = "api.zarn";
    contract.Enums[0].Line = 9;
    const auto got = testsupport::backendNamed("node").Check(contract);
    const std::vector<validator::Diagnostic> want = {
        {"api.zarn", 3, "model \"await\" cannot be declared in TypeScript: the name is a reserved word; rename it", ""},
        {"api.zarn", 7,
         "model \"Array\" cannot be declared in TypeScript: the name is a built-in type the generated code uses; "
         "rename it",
         ""},
        {"api.zarn", 9, "enum \"if\" cannot be declared in TypeScript: the name is a reserved word; rename it", ""},
    };
    EXPECT_EQ(got, want);
    // Omit counts as taken only where a declaration uses it.
    contract.Models = {model("Omit", {field("x", "int")})};
    contract.Enums.clear();
    EXPECT_TRUE(testsupport::backendNamed("node").Check(contract).empty());
    contract.Models.push_back(model("Base", {field("n", "int")}));
    contract.Models.push_back(model("Kid", {optional(field("n", "int"))}, "Base"));
    ASSERT_EQ(testsupport::backendNamed("node").Check(contract).size(), 1u);
}

// What the backend derives gives way to the contract's names by the shared
// policy: a schema named like a type, a service interface named like a type
// its file imports, files whose names fold together or meet the barrel, a
// router named like one the README's server imports beside it.
TEST(NodeEmitter, DerivedNamesGiveWay) {
    ast::AST c;
    c.Models = {model("User", {field("x", "int")}), model("UserSchema", {field("y", "int")}),
                model("IUsersService", {field("z", "int")})};
    auto post = action("add", "POST", "/a");
    post.Input = "User";
    post.Output = "IUsersService";
    c.Modules = {module("Users", "/u", {post}), module("USERS", "/v", {action("b", "GET", "/b")}),
                 module("Index", "/i", {action("c", "GET", "/c")}), module("Openapi", "/o", {action("d", "GET", "/d")})};
    const auto tree = emitNode(c);
    const std::string& schemas = tree.at("schemas/schemas.ts");
    EXPECT_TRUE(hasLine(schemas, "export const UserSchema2 = z.object({")) << schemas;
    EXPECT_TRUE(hasLine(schemas, "export const UserSchemaSchema = z.object({")) << schemas;
    const std::string& routes = tree.at("routes/users.routes.ts");
    EXPECT_TRUE(hasLine(routes, "import type { IUsersService2 } from '../interfaces/IUsersService2';")) << routes;
    EXPECT_TRUE(hasLine(routes, "import { UserSchema2 } from '../schemas/schemas';")) << routes;
    EXPECT_TRUE(hasLine(routes, "      const input = parseBody(UserSchema2, req.body);")) << routes;
    EXPECT_TRUE(hasLine(routes, "export function usersRouter(router: any, service: IUsersService2): void {"));
    EXPECT_TRUE(hasLine(tree.at("interfaces/IUsersService2.ts"), "export interface IUsersService2 {"));
    // Interfaces are files too, so their names are claimed case folded:
    // IUsersService (the model) and IUsersService2 are taken for USERS.
    EXPECT_TRUE(hasLine(tree.at("routes/users2.routes.ts"),
                        "export function users2Router(router: any, service: IUSERSService3): void {"));
    EXPECT_EQ(tree.count("types/users2.ts"), 1u);
    EXPECT_EQ(tree.count("types/index2.ts"), 1u);
    EXPECT_TRUE(hasLine(tree.at("types/index.ts"), "export * from './index2';"));
    EXPECT_TRUE(hasLine(tree.at("routes/openapi.routes.ts"),
                        "export function openapiRouter2(router: any, service: IOpenapiService): void {"));
}

// A child may make an inherited required field optional; TypeScript takes
// that only from an interface that extends its parent without the field.
// Narrowing a string to an enum, or requiring an optional field, needs
// nothing; Zod's .extend replaces the parent's keys either way.
TEST(NodeEmitter, ChildLoosensAnInheritedField) {
    ast::AST c;
    c.Enums = {testsupport::enumOf("Zone", {"a", "b"})};
    c.Models = {model("Base", {field("kind", "string"), field("limit", "int"), field("page", "int"),
                               optional(field("cursor", "string"))}),
                model("Kid", {field("kind", "Zone"), optional(field("limit", "int")), optional(field("page", "int")),
                              field("cursor", "string")},
                      "Base"),
                model("Grand", {field("limit", "int")}, "Kid")};
    auto a = action("get", "GET", "/x");
    a.Output = "Grand";
    c.Modules = {module("M", "", {a})};
    const auto tree = emitNode(c);
    const std::string& types = tree.at("types/m.ts");
    EXPECT_TRUE(hasLine(types, "export interface Kid extends Omit<Base, 'limit' | 'page'> {")) << types;
    EXPECT_TRUE(hasLine(types, "export interface Grand extends Kid {")) << types;
    const std::string& schemas = tree.at("schemas/schemas.ts");
    EXPECT_TRUE(hasLine(schemas, "  kind: ZoneSchema,")) << schemas;
    EXPECT_TRUE(hasLine(schemas, "  limit: zInt.optional(),")) << schemas;

    // A recursive parent's schema is typed by annotation and so no object
    // to extend; it is built from one of its own, which the child extends
    // (.and() would still require the field).
    c.Models[0].Fields.push_back(array(field("sub", "Base")));
    const std::string recursive = emitNode(c).at("schemas/schemas.ts");
    EXPECT_TRUE(hasLine(recursive, "const BaseSchemaObject = z.object({")) << recursive;
    EXPECT_TRUE(hasLine(recursive, "export const BaseSchema: z.ZodType<types.Base, any, any> = BaseSchemaObject;"))
        << recursive;
    EXPECT_TRUE(hasLine(recursive, "export const KidSchema = BaseSchemaObject.extend({")) << recursive;
}

// The README puts server.ts where `node dist/server.js` finds it after the
// README's tsc command: in the nearest folder holding both the one zarn runs
// from and the output folder, since tsc lays dist/ out below the files'
// common folder.
TEST(NodeEmitter, ReadmePutsTheServerWhereItsCommandsWork) {
    ast::AST c;
    c.Modules = {module("Users", "", {action("list", "GET", "/a")})};
    struct Case {
        const char* out;
        const char* import;  // the server's import of the service interface
        const char* where;   // the folder the README names
    } cases[] = {
        {"generated", "'./generated/interfaces/IUsersService'", "the folder you run zarn from"},
        {"a/b", "'./a/b/interfaces/IUsersService'", "the folder you run zarn from"},
        {"../generated", "'./generated/interfaces/IUsersService'", "`..` (as seen from where you run zarn)"},
        {"../../x/out", "'./x/out/interfaces/IUsersService'", "`../..` (as seen from where you run zarn)"},
        {"/abs/out", "'/abs/out/interfaces/IUsersService'", "the folder you run zarn from"},
        {"..", "'../interfaces/IUsersService'", "the folder you run zarn from"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.out);
        const std::string body = testsupport::backendNamed("node").Readme(c, {k.out}).Body;
        std::string import = "import type { IUsersService } from ";
        import += k.import;
        std::string run = "\n## Run\n\nIn ";
        run += k.where;
        EXPECT_NE(body.find(import), std::string::npos) << body;
        EXPECT_NE(body.find(run), std::string::npos) << body;
    }
}

// routes/openapi.ts embeds the document `zarn openapi` writes for the same
// options and serves it where the configuration says, or nowhere.
TEST(NodeEmitter, ServedOpenAPIDocument) {
    struct Case {
        const char* name;
        const char* serve;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"the default path", "/openapi.json",
         {"export const openapiDocument =\n", "  router.get(/^\\/openapi\\.json\\/?$/i, (_req: any, res: any) => {\n",
          "    res.type('application/json').send(openapiDocument);\n", "  knownRoute(router, 'GET', '/openapi.json');\n"}},
        // Every character of a moved path stands for itself, never for
        // Express route syntax; a trailing slash is optional, as on routes.
        {"a moved path", "/docs/v1+(x)[y].json/",
         {"  router.get(/^\\/docs\\/v1\\+\\(x\\)\\[y\\]\\.json\\/?$/i, (_req: any, res: any) => {\n",
          "  knownRoute(router, 'GET', '/docs/v1+(x)[y].json/');\n"}},
        {"serving turned off", "", {"export function openapiRouter(_router: any): void {}\n"}},
    };
    const ast::AST contract = example();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emitter::EmitOptions options;
        options.OpenAPI.Serve = c.serve;
        options.OpenAPI.Title = "Users API";
        emitter::MemorySink sink;
        ASSERT_TRUE(testsupport::backendNamed("node")
                        .Emit(contract, emitter::ModuleSelection::all(), sink, options)
                        .ok());
        const std::string text = sink.Tree().at("routes/openapi.ts");
        std::size_t at = 0;
        for (const auto& w : c.want) {
            auto found = text.find(w, at);
            ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << w << "\n" << text;
            at = found + w.size();
        }
        const std::string document = tshelpers::Quoted(openapi::BuildOpenAPISpec(contract, options.OpenAPI));
        if (*c.serve == '\0') {
            EXPECT_EQ(text.find("openapiDocument"), std::string::npos) << text;
            EXPECT_EQ(text.find("router.get"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find("\n  " + document + ";\n"), std::string::npos) << text;
            EXPECT_NE(document.find("Users API"), std::string::npos);
        }
    }
}

// Fields named like properties every object inherits are own fields: the
// model reads a copy of its input without a prototype, and __proto__ is
// validated under a key Zod reads and handed back under its own name.
TEST(NodeEmitter, FieldsNamedLikeInheritedProperties) {
    ast::AST c;
    c.Models = {
        model("Keys", {field("__proto__", "string"), optional(field("constructor", "string")),
                       optional(field("prototype", "string")), optional(field("valueOf", "int"))}),
        model("Named", {optional(field("toString", "string"))}),
        model("Child", {field("n", "int")}, "Named"),
        model("Plain", {field("prototype", "string")}),
        model("ProtoChild", {field("n", "int")}, "Keys"),
    };
    std::vector<ast::Action> actions;
    for (const auto& m : c.Models) {
        auto a = action("post" + m.Name, "POST", "/" + m.Name);
        a.Input = m.Name;
        a.Output = m.Name;
        actions.push_back(a);
    }
    c.Modules = {module("M", "", actions)};
    const std::string text = node::zodSchemasFile(node::Index(c));
    for (const char* want : {
             "import type * as types from '../types';\n",
             "function ownFields(v: unknown): unknown {\n",
             "function protoField(v: any): any {\n",
             "const KeysSchemaFields = z.preprocess(ownFields, z.object({\n  '#__proto__': zString,\n"
             "  constructor: zString.optional(),\n  prototype: zString.optional(),\n  valueOf: zInt.optional(),\n"
             "}, { message: 'expected an object' }));\n"
             "export const KeysSchema = KeysSchemaFields.transform((v): types.Keys => protoField(v));\n",
             "export const NamedSchema = z.preprocess(ownFields, z.object({\n  toString: zString.optional(),\n"
             "}, { message: 'expected an object' }));\n",
             // A wrapped schema is no ZodObject: its child joins with and().
             "export const ChildSchema = NamedSchema.and(z.object({\n",
             // Zod drops __proto__ where and() merges, so a child of a model
             // with that field joins the parent's fields before they are
             // renamed, and renames them itself.
             "const ProtoChildSchemaFields = KeysSchemaFields.and(z.object({\n  n: zInt,\n"
             "}, { message: 'expected an object' }));\n"
             "export const ProtoChildSchema = ProtoChildSchemaFields.transform((v): types.ProtoChild => "
             "protoField(v));\n",
             // prototype is no inherited property of a plain object.
             "export const PlainSchema = z.object({\n  prototype: zString,\n",
         })
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;

    // Without such a field, the helpers are not declared.
    c.Models = {model("Plain", {field("prototype", "string")})};
    c.Modules = {module("M", "", {actions[3]})};
    const std::string plain = node::zodSchemasFile(node::Index(c));
    EXPECT_EQ(plain.find("ownFields"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("import type"), std::string::npos) << plain;

    // Only __proto__ needs protoField.
    c.Models = {model("Named", {optional(field("toString", "string"))})};
    c.Modules = {module("M", "", {actions[1]})};
    const std::string named = node::zodSchemasFile(node::Index(c));
    EXPECT_NE(named.find("ownFields"), std::string::npos) << named;
    EXPECT_EQ(named.find("function protoField"), std::string::npos) << named;
}

}  // namespace
}  // namespace zarn
