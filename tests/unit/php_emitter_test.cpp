// The PHP backend: whole trees against golden files, plus targeted checks of
// the rules that matter (naming, reserved words, escaping, collisions, the
// wrapping of failures).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "backends/php/names.h"
#include "backends/php/php.h"
#include "contract/ast.h"
#include "emitter/contract_index.h"
#include "emitter/emitter.h"
#include "openapi/openapi.h"
#include "test_support.h"

namespace zarn::php {
namespace {

using testsupport::action;
using testsupport::field;
using testsupport::model;
using testsupport::numbered;
using testsupport::optional;

// Returns a reference into the tree, so the tree must outlive it: callers keep the rendered tree
// in a local and don't pass a temporary. A missing path is recorded as a test failure, but the
// test goes on with an empty text, so the checks on other files still run.
const std::string& file(const std::map<std::string, std::string>& tree, const std::string& path) {
    // Static because the function returns by reference: an empty string local to the call would be
    // gone before the caller reads it.
    static const std::string none;
    auto it = tree.find(path);
    EXPECT_NE(it, tree.end()) << path << " was not generated";
    return it == tree.end() ? none : it->second;
}

// A plain byte-for-byte search. Indentation and line ends inside the expected part count, which is
// how the tests below pin adjacent lines, their order and the end of a block.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The worked example, line by line where the golden would hide a slip.
TEST(PhpEmitter, WorkedExampleLines) {
    // The references taken below (role, iface, ctl, routes) point into this map, so it stays alive
    // for the whole test.
    const auto tree = testsupport::renderBackend("php", testsupport::loadFixture("php-example"));
    const std::string& role = file(tree, "app/Models/Role.php");
    // One joined string checks more than the two cases: the doc comment sits directly on the enum,
    // the cases follow in this order, and nothing comes after Member. The case name is converted
    // while the value keeps the contract's text.
    EXPECT_TRUE(has(role, "/** Account role */\nenum Role: string\n{\n    case Admin = 'admin';\n"
                          "    case Member = 'member';\n}\n"));
    EXPECT_TRUE(has(file(tree, "app/Models/Progress.php"), "    case InProgress = 'in_progress';\n"));
    // Required parameters first: PHP makes a required one after an optional one required.
    EXPECT_TRUE(has(file(tree, "app/Models/CreateUser.php"),
                    "    public function __construct(\n"
                    "        public readonly string $name,\n"
                    "        public readonly Role $role,\n"
                    "        public readonly bool $active,\n"
                    "        public readonly array $tags,\n"
                    "        public readonly array $scores,\n"
                    "        public readonly string $created_at,\n"
                    "        public readonly ?int $age = null,\n"
                    "        public readonly ?Address $address = null,\n"
                    "    ) {}\n"));
    // A subclass takes its parent's parameters and passes them on.
    EXPECT_TRUE(has(file(tree, "app/Models/Admin.php"),
                    "class Admin extends User\n{\n    public function __construct(\n"
                    "        string $id,\n        string $name,\n        Role $role,\n"
                    "        public readonly int $level,\n        ?Address $address = null,\n"
                    "    ) {\n        parent::__construct($id, $name, $role, $address);\n    }\n"));
    // With no parameters the constructor is still written, and its list keeps the line break
    // between the parentheses.
    EXPECT_TRUE(has(file(tree, "app/Models/Blank.php"), "    public function __construct(\n    ) {}\n"));

    const std::string& iface = file(tree, "app/Services/IUsersService.php");
    // The blank line at the end is part of the check: no further import may follow Role.
    EXPECT_TRUE(has(iface, "use App\\Models\\User;\nuse App\\Models\\UserFilter;\nuse App\\Models\\CreateUser;\n"
                           "use App\\Models\\Address;\nuse App\\Models\\Role;\n\n"));
    // Each signature is searched on its own, so their order is left open except for ping, whose
    // text runs into the closing brace and so must be the last method.
    for (const char* line : {"    public function listUsers(array $query): array;\n\n",
                             "    public function getUser(string $id): User;\n\n",
                             "    public function createUser(CreateUser $input): User;\n\n",
                             "    public function updateUser(string $id, CreateUser $input): User;\n\n",
                             "    public function deleteUser(string $id): void;\n\n",
                             "    public function ping(): void;\n\n}\n"})
        EXPECT_TRUE(has(iface, line)) << line;

    const std::string& ctl = file(tree, "app/Http/Controllers/UsersController.php");
    // The blank line closes the import list after CreateUser. UserFilter is not imported here,
    // because the query line below names that class by its full path.
    EXPECT_TRUE(has(ctl, "use App\\Services\\IUsersService;\nuse App\\Models\\CreateUser;\n\n"));
    // The status follows from the method and the output: updateUser answers json with its default
    // 200, createUser passes 201, deleteUser uses noContent with its default 204, and ping asks
    // for noContent with 200.
    for (const char* line :
         {"    public function listUsers(Request $request): \\Symfony\\Component\\HttpFoundation\\Response\n",
          "            $query = \\App\\Models\\UserFilter::fromQuery(\\App\\Models\\Zarn\\Wire::queryOf($request))->toArray();\n",
          "    public function getUser(Request $request, string $id): \\Symfony\\Component\\HttpFoundation\\Response\n",
          "            $input = CreateUser::fromJson(\\App\\Models\\Zarn\\Wire::body($request));\n",
          "            $result = $this->service->updateUser($id, $input);\n            return response()->json($result);\n",
          "            $result = $this->service->createUser($input);\n            return response()->json($result, 201);\n",
          "    public function deleteUser(Request $request, string $id): \\Symfony\\Component\\HttpFoundation\\Response\n",
          "            $this->service->deleteUser($id);\n            return response()->noContent();\n",
          // No output: an empty body, 200 unless DELETE or POST.
          "            $this->service->ping();\n            return response()->noContent(200);\n",
          // Every failure answers through Answer, which never sends an exception's text.
          "        } catch (\\Throwable $e) {\n            return \\App\\Http\\Zarn\\Answer::failure($e);\n"})
        EXPECT_TRUE(has(ctl, line)) << line;
    // The input goes through CreateUser::fromJson, as checked above, so Laravel's own validation
    // call must not appear beside it.
    EXPECT_FALSE(has(ctl, "validate($request->all())"));

    const std::string& routes = file(tree, "routes/api.php");
    EXPECT_TRUE(has(routes, "ContractRoute::add('GET', '/api/users/{id}', [UsersController::class, 'getUser']);\n"));
    // The middleware an action names guard its route, and only its route.
    EXPECT_TRUE(has(routes, "ContractRoute::add('POST', '/api/users', [UsersController::class, 'createUser'])\n"
                            "    ->guardedBy(['auth']);\n"));
    // First and last occurrence at the same position means there is just one. Both would also be
    // equal if there were none, which the check before this one rules out.
    EXPECT_EQ(routes.find("->guardedBy("), routes.rfind("->guardedBy("));
    // users_admin: list_users becomes listUsers, userId the variable $user_id.
    EXPECT_TRUE(has(routes, "ContractRoute::add('GET', '/admin/users/{userId}', [Users_adminController::class, 'listUsers']);\n"));
    // The route keeps the contract's {userId} while the method's variable is $user_id. The two
    // spellings may differ because the values arrive by position.
    EXPECT_TRUE(has(file(tree, "app/Http/Controllers/Users_adminController.php"),
                    "    public function purgeUser(Request $request, string $user_id): \\Symfony\\Component\\HttpFoundation\\Response\n"));
}

TEST(PhpNames, CaseConversions) {
    struct Case {
        const char* in;
        const char* snake;
        const char* camel;
        const char* pascal;
    };
    // A word starts at an underscore or at a capital that follows a small letter or a digit. So
    // userID splits once into user and id, user2Name splits after the 2, and XMLParser stays one
    // word because its P follows another capital. A lone underscore has no word in it: snake and
    // Pascal case come out empty, so callers need a fallback name.
    const Case cases[] = {
        {"createdAt", "created_at", "createdAt", "CreatedAt"},
        {"userID", "user_id", "userId", "UserId"},
        {"XMLParser", "xmlparser", "xmlparser", "Xmlparser"},
        {"created_at", "created_at", "createdAt", "CreatedAt"},
        {"user2Name", "user2_name", "user2Name", "User2Name"},
        {"getURL", "get_url", "getUrl", "GetUrl"},
        {"in_progress", "in_progress", "inProgress", "InProgress"},
        {"PENDING", "pending", "pending", "Pending"},
        {"__x__y__", "x_y", "xY", "XY"},
        {"_", "", "_", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(phpSnakeName(c.in), c.snake) << c.in;
        EXPECT_EQ(phpCamelName(c.in), c.camel) << c.in;
        EXPECT_EQ(phpPascalName(c.in), c.pascal) << c.in;
    }
    EXPECT_EQ(capitalize("users"), "Users");
    // Empty input has no first character to raise and must come back empty.
    EXPECT_EQ(capitalize(""), "");
}

TEST(PhpNames, TextsStayData) {
    // In a PHP single-quoted string just the quote and the backslash need escaping. The input ends
    // in a backslash on purpose: left single, it would escape the closing quote and the string
    // would run on.
    EXPECT_EQ(phpStr(R"(it's C:\new\)"), R"('it\'s C:\\new\\')");
    // Single quotes also keep PHP from reading $x or {$y} as variables, so the text passes through
    // unchanged.
    EXPECT_EQ(phpStr("$x {$y}"), "'$x {$y}'");
    EXPECT_EQ(phpDocText("a */ b **/"), "a *\\/ b **\\/");
    // Both kinds of line break would end a line comment, and so would ?>, which leaves PHP mode
    // even inside one. The breaks become blanks and the tag is split by one.
    EXPECT_EQ(phpLineComment("a\nb\rc ?> d"), "a b c ? > d");

    struct Case {
        const char* type;
        const char* def;
        const char* php;
    };
    // The declared type decides the form: true is bare for a bool but quoted for Role. 007 loses
    // its zeros, since PHP reads a leading zero as octal. The smallest integer needs PHP_INT_MIN
    // because PHP parses the digits before applying the minus, and 9223372036854775808 alone
    // already overflows to a float; the largest one fits and stays as it is.
    const Case defaults[] = {
        {"string", R"("it's \")", R"('it\'s \\')"}, {"int", "007", "7"},     {"int", "-0", "-0"},
        {"float", "1.5", "1.5"},                     {"bool", "true", "true"}, {"Role", "member", "'member'"},
        {"Role", "true", "'true'"},                  {"int", "-9223372036854775808", "PHP_INT_MIN"},
        {"int", "9223372036854775807", "9223372036854775807"},
    };
    for (const auto& d : defaults) {
        ast::Field f = field("f", d.type);
        f.Default = d.def;
        EXPECT_EQ(phpDefault(f), d.php) << d.type << " " << d.def;
    }
}

TEST(PhpNames, ReservedAndCollidingNames) {
    ast::AST c;
    // The order matters: List comes before List2 and, being reserved, takes the name List2 first,
    // which pushes the real List2 on to List22. In the same way User keeps its name and the later
    // user is numbered.
    for (const char* n : {"List", "match", "Object", "Empty", "User", "user", "List_", "Boolean", "List2"})
        c.Models.push_back(model(n, {}));
    ast::Enum e;
    e.Name = "Print";
    // Covers the ways a value fails to make a plain case name. class is reserved, in_progress and
    // inProgress both become InProgress, a lone underscore leaves no letters and falls back to
    // Value, and _2d would start with a digit, so Value goes in front.
    e.Values = {"class", "in_progress", "inProgress", "_", "_2d"};
    c.Enums.push_back(e);
    const PhpNames names(c);
    EXPECT_EQ(names.Class("Print"), "Print2");
    EXPECT_EQ(names.Class("List"), "List2");
    EXPECT_EQ(names.Class("match"), "match2");
    EXPECT_EQ(names.Class("Object"), "Object2");
    EXPECT_EQ(names.Class("Empty"), "Empty2");
    EXPECT_EQ(names.Class("User"), "User");
    EXPECT_EQ(names.Class("user"), "user2");  // PHP class names ignore case
    EXPECT_EQ(names.Class("Boolean"), "Boolean2");  // PHP warns it is taken for a class, not bool
    EXPECT_EQ(names.Class("List_"), "List_");
    EXPECT_EQ(names.Class("List2"), "List22");  // the reserved word's number took its name
    // A name the contract doesn't declare comes back unchanged, so built-in types can go through
    // the same call.
    EXPECT_EQ(names.Class("string"), "string");
    EXPECT_EQ(phpEnumCases(e), (std::vector<std::string>{"Class2", "InProgress", "InProgress2", "Value", "Value2d"}));

    ast::Model m = model("M", {field("this", "string"), field("createdAt", "string"), field("created_at", "string"),
                               field("_", "string"), field("id", "string")});
    // One set of claims is shared by the parent's parameters and the model's own. Inherited names
    // have to be claimed first, or a child's field could take a name that the constructor also
    // needs for the parent.
    emitter::NameClaims params = phpParamClaims();
    params.Claim("id");  // a parent's parameter
    std::vector<std::string> got;
    // Each call claims the name it returns, so field order decides who keeps the plain one:
    // createdAt takes created_at and the field really called created_at gets the 2. The lone
    // underscore falls back to the name field.
    for (const auto& f : m.Fields) got.push_back(phpModelParam(f, params));
    EXPECT_EQ(got, (std::vector<std::string>{"this2", "created_at", "created_at2", "field", "id2"}));

    // request and input are variables the controller method already uses, and PHP does not allow
    // $this as a parameter. userId and user_id meet in snake case, so the second is numbered.
    // class stays, because a reserved word is a valid variable name.
    EXPECT_EQ(phpPathParams("/x/:request/:input/:this/:userId/:user_id/:class"),
              (std::vector<std::string>{"request2", "input2", "this2", "user_id", "user_id2", "class"}));

    ast::Module mod;
    mod.Name = "M";
    // PHP method names ignore case, so all three spellings of getUser meet. The third converts to
    // getuser, finds both the plain name and number 2 taken, and ends as getuser3.
    mod.Actions = {action("getUser", "GET", "/a"), action("get_user", "GET", "/b"), action("GETUSER", "GET", "/c"),
                   action("validate", "POST", "/d"), action("validateAction", "POST", "/e")};
    const auto methods = phpMethodNames(mod);
    EXPECT_EQ(methods, (std::vector<std::string>{"getUser", "getUser2", "getuser3", "validate", "validateAction"}));
    // Laravel's ValidatesRequests trait gives controllers a validate method, so an action of that
    // name is renamed here though the service interface keeps it. The action already called
    // validateAction keeps its name even though it comes later; the renamed one takes the number.
    EXPECT_EQ(phpControllerMethods(methods),
              (std::vector<std::string>{"getUser", "getUser2", "getuser3", "validateAction2", "validateAction"}));

    // The constructor takes the names that the file already uses. Alias compares without case and
    // remembers what it hands out, so the calls below depend on their order: requestModel, given
    // to request, is what makes RequestModel clash.
    ImportNames imports({"Request", "JsonResponse"});
    EXPECT_EQ(imports.Alias("User"), "User");
    EXPECT_EQ(imports.Alias("request"), "requestModel");
    EXPECT_EQ(imports.Alias("RequestModel"), "RequestModelModel");  // taken by the alias before
    // When the name with its Model suffix is taken as well, a number follows the suffix.
    ImportNames crowded({"Request", "RequestModel"});
    EXPECT_EQ(crowded.Alias("Request"), "RequestModel2");
    EXPECT_EQ(imports.Alias("JSONRESPONSE"), "JSONRESPONSEModel");
}

// Middleware guard exactly the actions that name them, in the contract's
// order, and the README registers every alias once, for each Laravel line.
TEST(PhpEmitter, MiddlewareGuardTheirRoutes) {
    // Zeta before Alpha is deliberately not alphabetical, so sorted output would fail. Alpha
    // guards two actions, so a README that listed aliases per action would repeat it.
    ast::Action both = action("both", "POST", "/both");
    both.Middleware = {"Zeta", "Alpha"};
    ast::Action one = action("one", "GET", "/one");
    one.Middleware = {"Alpha"};
    ast::AST c;
    c.Modules.push_back(testsupport::module("Guarded", "/g", {both, one, action("open", "GET", "/open")}));
    // Not const, because the lookup below uses the map's index operator. If the routes file were
    // missing, that would insert an empty text and the checks after it would fail.
    auto tree = testsupport::renderBackend("php", c);
    const std::string& routes = tree["routes/api.php"];
    EXPECT_TRUE(has(routes, "ContractRoute::add('POST', '/g/both', [GuardedController::class, 'both'])\n"
                            "    ->guardedBy(['Zeta', 'Alpha']);\n")) << routes;
    EXPECT_TRUE(has(routes, "[GuardedController::class, 'one'])\n    ->guardedBy(['Alpha']);\n")) << routes;
    EXPECT_TRUE(has(routes, "ContractRoute::add('GET', '/g/open', [GuardedController::class, 'open']);\n")) << routes;

    const std::string readme = testsupport::backendNamed("php").Readme(c, {}).Body;
    // Builds the same two alias lines at the indentation asked for: four blanks inside the
    // property array, eight inside the alias call. Both README snippets are thus held to the same
    // aliases in the same order.
    auto aliases = [](const std::string& pad) {
        return pad + "'Zeta' => \\App\\Http\\Middleware\\ZetaMiddleware::class,\n" + pad +
               "'Alpha' => \\App\\Http\\Middleware\\AlphaMiddleware::class,\n";
    };
    EXPECT_TRUE(has(readme, "protected $routeMiddleware = [\n    // ... Laravel's own aliases\n" + aliases("    ") +
                                "];\n"))
        << readme;
    EXPECT_TRUE(has(readme, "    $middleware->alias([\n" + aliases("        ") + "    ]);\n")) << readme;
    EXPECT_TRUE(has(readme, "`route middleware [Zeta] is not registered`")) << readme;
    // Without middleware the section stays out; the error rules never do.
    c.Modules.front().Actions = {action("open", "GET", "/open")};
    // The contract has been changed since the first README, leaving one action without middleware,
    // so the text has to be produced again.
    const std::string plain = testsupport::backendNamed("php").Readme(c, {}).Body;
    EXPECT_FALSE(has(plain, "## Middleware"));
    EXPECT_TRUE(has(plain, "$this->renderable(fn (\\Throwable $e, $request) => \\App\\Http\\Zarn\\Answer::render($e, $request));"));
}

// Input models named like the controller's own imports come in under an
// alias, and the renamed classes are used everywhere they are named.
// Laravel refuses a route that names one parameter twice or a name longer
// than 32 characters; the controller takes the values by position.
TEST(PhpEmitter, RouteParameterNamesLaravelTakes) {
    ast::AST c;
    const std::string longName(40, 'p');
    // The module prefix and the action path share one set of names. The prefix takes id, the next
    // id becomes id2, id_2 is already distinct and stays, and the last id becomes id3.
    c.Modules.push_back(testsupport::module(
        "Items", "/items/:id", {action("get", "GET", "/:id/:id_2/:id"), action("long", "GET", "/:" + longName)}));
    auto tree = testsupport::renderBackend("php", c);
    const std::string& routes = tree["routes/api.php"];
    EXPECT_NE(routes.find("ContractRoute::add('GET', '/items/{id}/{id2}/{id_2}/{id3}', "), std::string::npos) << routes;
    // The forty letters are cut to 28, four below Laravel's limit of 32.
    EXPECT_NE(routes.find("ContractRoute::add('GET', '/items/{id}/{" + std::string(28, 'p') + "}', "), std::string::npos)
        << routes;
}

TEST(PhpEmitter, ImportsNeverClash) {
    const auto tree = testsupport::renderBackend("php", testsupport::loadFixture("php-edge"));
    const std::string& ctl = file(tree, "app/Http/Controllers/EdgeController.php");
    EXPECT_TRUE(has(ctl, "use Illuminate\\Http\\Request;\n"));
    // The model and the framework class are both called Request and one file can't import both
    // under that name. The framework keeps the plain name and the model takes the alias.
    EXPECT_TRUE(has(ctl, "use App\\Models\\Request as RequestModel;\n"));
    EXPECT_TRUE(has(ctl, "$input = RequestModel::fromJson("));
    // The query class is written with its full path, so it needs neither an import nor the alias
    // that the body class uses.
    EXPECT_TRUE(has(ctl, "$query = \\App\\Models\\Request::fromQuery(\\App\\Models\\Zarn\\Wire::queryOf("));
    // Three renames meet in one signature: the action called validate, and the path parameters
    // request and input, which give way to the method's own variables.
    EXPECT_TRUE(has(ctl, "public function validateAction(Request $request, string $request2, string $input2)"));
    EXPECT_TRUE(has(file(tree, "app/Models/List2.php"), "class List2 implements"));
    // The renamed class must also be used where another model refers to it. Zarn\Wire has no
    // leading backslash here, so PHP resolves it from the model's own namespace, App\Models.
    EXPECT_TRUE(has(file(tree, "app/Models/List2.php"), "$in->required('items', 'items', Match2::class, Zarn\\Wire::LIST);"));
    EXPECT_TRUE(has(file(tree, "app/Services/IEdgeService.php"), "use App\\Models\\List2;\n"));
    // The placeholder keeps the contract's name {request} although the controller's variable is
    // $request2.
    EXPECT_TRUE(has(file(tree, "routes/api.php"), "ContractRoute::add('GET', '/edge/{request}/its/{id}', [EdgeController::class, 'getItem']);"));
    EXPECT_TRUE(has(file(tree, "routes/api.php"), "// Edge */ module ? > with a 'quote'\n"));
    // A three-level chain passes every inherited parameter up, required first.
    EXPECT_TRUE(has(file(tree, "app/Models/Leaf.php"),
                    "        parent::__construct($id, $size, $label, $hint);\n"));
}

// The service interface of a module may share a name with a model it uses.
TEST(PhpEmitter, InterfaceAliasesItsOwnName) {
    // The module things gets the interface IThingsService, which is also the model's name. PHP
    // refuses to import a class under a name that the same file declares, so the model must come
    // in under an alias.
    ast::AST c;
    c.Models.push_back(model("IThingsService", {field("id", "string")}));
    ast::Module m;
    m.Name = "things";
    ast::Action get = action("get", "GET", "/t");
    get.Output = "IThingsService";
    m.Actions = {get};
    c.Modules.push_back(m);
    const auto tree = testsupport::renderBackend("php", c);
    const std::string& iface = file(tree, "app/Services/IThingsService.php");
    EXPECT_TRUE(has(iface, "use App\\Models\\IThingsService as IThingsServiceModel;\n"));
    EXPECT_TRUE(has(iface, "public function get(): IThingsServiceModel;"));

    // The README's implementation steers clear of every name its file imports.
    for (const char* name : {"ThingsService", "ThingsServiceImpl"}) {
        // The two models become outputs of new actions and so names that the implementation has to
        // import. ThingsService and ThingsServiceImpl are then both taken, which leaves
        // ThingsServiceImpl2.
        c.Models.push_back(model(name, {field("id", "string")}));
        ast::Action more = action(std::string("get") + name, "GET", std::string("/") + name);
        more.Output = name;
        c.Modules.front().Actions.push_back(more);
    }
    const std::string readme = testsupport::backendNamed("php").Readme(c, {}).Body;
    EXPECT_TRUE(has(readme, "final class ThingsServiceImpl2 implements IThingsService\n")) << readme;
}

// Modules whose interface or controller names meet (PHP class names ignore
// case) are numbered once, in the plan, and every file names them alike.
TEST(PhpEmitter, ModuleNamesThatMeet) {
    ast::AST c;
    c.Models.push_back(model("T", {field("id", "string")}));
    // users and Users give the same class names once capitalized. IUsers is there for its prefix:
    // its interface is IIUsersService, but the natural name for its implementation, IUsersService,
    // already belongs to the first module's interface.
    for (const char* name : {"users", "Users", "IUsers"}) {
        ast::Action get = action("get", "GET", "/:id");
        get.Output = "T";
        c.Modules.push_back(testsupport::module(name, std::string("/") + name, {get}));
    }
    const auto tree = testsupport::renderBackend("php", c);
    for (const char* path : {"app/Services/IUsersService.php", "app/Services/IUsersService2.php",
                             "app/Services/IIUsersService.php", "app/Http/Controllers/UsersController.php",
                             "app/Http/Controllers/UsersController2.php", "app/Http/Controllers/IUsersController.php"})
        EXPECT_TRUE(tree.count(path) > 0) << path;
    EXPECT_TRUE(has(file(tree, "app/Http/Controllers/UsersController2.php"),
                    "class UsersController2 extends Controller\n{\n    public function __construct(\n"
                    "        private readonly IUsersService2 $service,\n"));
    // The URL keeps the module's own spelling, /Users; just the class name carries the number.
    EXPECT_TRUE(has(file(tree, "routes/api.php"), "ContractRoute::add('GET', '/Users/{id}', [UsersController2::class, 'get']);"));
    const std::string readme = testsupport::backendNamed("php").Readme(c, {}).Body;
    // One binding is live and the other two are commented out. The implementation names avoid each
    // other and the interfaces: the second module finds UsersService taken and the third finds
    // IUsersService taken, so both get the Impl suffix.
    EXPECT_TRUE(has(readme, "$this->app->bind(\\App\\Services\\IUsersService::class, \\App\\Services\\UsersService::class);\n"
                            "// $this->app->bind(\\App\\Services\\IUsersService2::class, \\App\\Services\\UsersServiceImpl::class);\n"
                            "// $this->app->bind(\\App\\Services\\IIUsersService::class, \\App\\Services\\IUsersServiceImpl::class);\n"))
        << readme;
    // The README lists zarn's files by the same names, and says where the user's go.
    EXPECT_TRUE(has(readme, "`app/Services/IUsersService2.php`, `app/Http/Controllers/UsersController2.php`, ")) << readme;
    EXPECT_TRUE(has(readme, "Your code lives in your application beside them and no copy touches it")) << readme;
}

// The class at the foot of a 20,000-model chain lists every inherited
// parameter, named root first through one set: the walk is linear in what
// the file holds (it was quadratic per model, cubic for the whole tree).
TEST(PhpEmitter, LongExtendsChain) {
    // Two classes are rendered rather than the whole tree: each class repeats its inherited
    // parameters, so 20,000 constructors would hold about 200 million of them.
    const int n = 20000;
    // Built by append: g++ 12 misreads "literal" + std::string at -O3.
    auto name = [&](int i) { return numbered("M", i); };
    ast::AST c;
    // Each model extends the next one, so M0 is the foot and M19999 the root. The loop stops one
    // short because the root has no parent and is added on its own below.
    for (int i = 0; i + 1 < n; ++i) c.Models.push_back(model(name(i), {optional(field(numbered("f", i), "string"))}, name(i + 1)));
    c.Models.push_back(model(name(n - 1), {field("user_id", "string")}));
    // userId turns into user_id in snake case, the name the root's field already has, so the foot
    // must number its own. The field is added before the index is built over the contract.
    c.Models[0].Fields.push_back(field("userId", "string"));
    const emitter::ContractIndex index(c);
    const PhpNames names(c);

    const std::string foot = classFile(index, names, c.Models[0]);
    EXPECT_TRUE(has(foot, "class M0 extends M1\n")) << foot.substr(0, 400);
    // Required parameters first: the root's, then the foot's own, which
    // takes a number because the root already has its snake-case name.
    EXPECT_TRUE(has(foot, "    public function __construct(\n        string $user_id,\n"
                          "        public readonly string $user_id2,\n        ?string $f19998 = null,\n"));
    EXPECT_TRUE(has(foot, "        public readonly ?string $f0 = null,\n    ) {\n"
                          "        parent::__construct($user_id, $f19998, "));
    // The parent call ends at f1: the foot's own f0 and user_id2 are not passed up.
    EXPECT_TRUE(has(foot, ", $f2, $f1);\n"));
    // The number belongs to the PHP name alone. The key read from the JSON is still userId.
    EXPECT_TRUE(has(foot, "        $in->required('user_id2', 'userId', 'string');\n"));

    const std::string root = classFile(index, names, c.Models[n - 1]);
    EXPECT_TRUE(has(root, "    public function __construct(\n        public readonly string $user_id,\n    ) {}\n"))
        << root;
}

// A child that gives an inherited field another PHP type (an enum over a
// string, other optionality) holds every field itself: PHP keeps a
// property's type in subclasses. Its own children extend it as usual, and a
// redeclaration of the same type keeps the parent class.
TEST(PhpEmitter, RedeclaredFieldsAndTheirClasses) {
    ast::AST c;
    ast::Enum zone;
    zone.Name = "Zone";
    zone.Values = {"utc"};
    c.Enums.push_back(zone);
    // Same PHP type as in Base, just with a default, so this redeclaration must not cut the model
    // off from its parent.
    ast::Field n = field("n", "int");
    n.Default = "3";
    // The checks below pick models by position: 1 is Mid, 2 is Foot and 3 is Same.
    c.Models = {model("Base", {field("type", "string"), field("n", "int")}),
                model("Mid", {field("type", "Zone"), optional(field("n", "int"))}, "Base"),
                model("Foot", {field("x", "int")}, "Mid"), model("Same", {n}, "Base")};
    const emitter::ContractIndex index(c);
    const PhpNames names(c);
    // Mid changes both inherited fields: type goes from string to the enum, n from int to ?int. So
    // there is no extends and no parent call, and both parameters are promoted to properties of
    // Mid itself.
    const std::string mid = classFile(index, names, c.Models[1]);
    EXPECT_TRUE(has(mid, "class Mid implements \\JsonSerializable\n{\n    public function __construct(\n"
                         "        public readonly Zone $type,\n        public readonly ?int $n = null,\n    ) {}\n"))
        << mid;
    EXPECT_TRUE(has(mid, "        $in->required('type', 'type', Zone::class);\n        $in->optional('n', 'n', 'int');\n"));
    // Foot takes the types from Mid, not from Base. Its own required x goes ahead of the inherited
    // optional n, while the parent call leaves x out and keeps the order of Mid's constructor.
    const std::string foot = classFile(index, names, c.Models[2]);
    EXPECT_TRUE(has(foot, "class Foot extends Mid\n{\n    public function __construct(\n        Zone $type,\n"
                          "        public readonly int $x,\n        ?int $n = null,\n    ) {\n"
                          "        parent::__construct($type, $n);\n"))
        << foot;
    const std::string same = classFile(index, names, c.Models[3]);
    EXPECT_TRUE(has(same, "class Same extends Base\n")) << same;
    // The default is applied while the JSON is read. The constructor then hands n to Base, which
    // holds the property.
    EXPECT_TRUE(has(same, "        $in->withDefault('n', 'n', 'int', 3);\n")) << same;
    EXPECT_TRUE(has(same, "        parent::__construct($type, $n);\n")) << same;
}

// FailOn refuses one path and keeps every other file.
class FailOn final : public emitter::OutputSink {
public:
    explicit FailOn(std::string path) : path_(std::move(path)) {}
    Status Write(std::string_view path, std::string content) override {
        // The fixed text is the innermost part of each expected message, so whatever stands before
        // it was added by the backend.
        if (path == path_) return errorf("disk full");
        return kept_.Write(path, std::move(content));
    }
    // Both calls go through the same check, so the path is refused whichever of them the backend
    // uses for that file.
    Status WriteIfAbsent(std::string_view path, std::string content) override { return Write(path, std::move(content)); }

private:
    std::string path_;
    emitter::MemorySink kept_;
};

TEST(PhpEmitter, StepFailuresAreWrapped) {
    const ast::AST c = testsupport::loadFixture("php-example");
    const auto& php = testsupport::backendNamed("php");
    // The prefix names the step and, where there is one, the item being written. Wire.php belongs
    // to the models step but to no single model, and composer.json to no named step, so its error
    // comes through bare.
    const std::pair<const char*, const char*> cases[] = {
        {"app/Models/Role.php", "models: enum Role: disk full"},
        {"app/Models/User.php", "models: model User: disk full"},
        {"app/Models/Zarn/Wire.php", "models: disk full"},
        {"app/Services/IUsersService.php", "service interface Users: disk full"},
        {"app/Http/Controllers/UsersController.php", "controller Users: disk full"},
        {"app/Http/Zarn/OpenApiDocument.php", "OpenAPI document: disk full"},
        {"routes/api.php", "routes: disk full"},
        {"composer.json", "disk full"},
    };
    for (const auto& [path, message] : cases) {
        // A new sink for each case, so files kept from one run can't affect the next.
        FailOn sink(path);
        auto st = php.Emit(c, emitter::ModuleSelection::all(), sink, {});
        // Has to stop the test: the next line reads the error, which exists just when the status
        // failed.
        ASSERT_FALSE(st.ok()) << path;
        EXPECT_EQ(st.error().message(), message);
    }
}

TEST(PhpEmitter, Selection) {
    const ast::AST c = testsupport::loadFixture("php-example");
    // users_admin is selected and users is not, so the files of each module show whether the
    // selection was followed.
    const auto tree = testsupport::renderBackend("php", c, emitter::ModuleSelection::only({"users_admin"}));
    EXPECT_EQ(tree.count("app/Services/IUsersService.php"), 0u);
    EXPECT_EQ(tree.count("app/Services/IUsers_adminService.php"), 1u);
    // Models and routes describe the whole program.
    EXPECT_EQ(tree.count("app/Models/CreateUser.php"), 1u);
    EXPECT_TRUE(has(file(tree, "routes/api.php"), "[UsersController::class, 'ping']"));
}

// The document is the one `zarn openapi` builds from the same options, at the
// configured path, or absent with its route when serving is off.
TEST(PhpEmitter, ServedOpenApiDocument) {
    const ast::AST c = testsupport::loadFixture("php-example");
    const auto& php = testsupport::backendNamed("php");
    // A plain path, one with a quote that must be escaped in the PHP source, and the empty text
    // that turns serving off.
    const char* const paths[] = {"/openapi.json", "/docs/it's.json", ""};
    for (const char* serve : paths) {
        // Adds the path to any failure message, since the same checks run for each entry.
        SCOPED_TRACE(serve);
        emitter::EmitOptions opts;
        opts.OpenAPI.Title = "Users API";
        opts.OpenAPI.Serve = serve;
        emitter::MemorySink sink;
        // Just one module is emitted, yet the document is compared below with one built from the
        // whole contract: the selection must not shorten it.
        ASSERT_TRUE(php.Emit(c, emitter::ModuleSelection::only({"users"}), sink, opts).ok());
        const auto tree = sink.Tree();
        const std::string& routes = file(tree, "routes/api.php");
        const auto doc = tree.find("app/Http/Zarn/OpenApiDocument.php");
        // With serving off, neither the class nor a route to it may be left. The loop moves on
        // here because the checks below need the file to exist.
        if (*serve == '\0') {
            EXPECT_EQ(doc, tree.end());
            EXPECT_FALSE(has(routes, "OpenApiDocument"));
            continue;
        }
        ASSERT_NE(doc, tree.end());
        // The expected text comes from the same builder and the same options, so this compares how
        // the document is embedded rather than its content. The title check after it shows that
        // the options arrived.
        EXPECT_TRUE(has(doc->second, "    public const JSON = " +
                                         nowdoc(openapi::BuildOpenAPISpec(c, opts.OpenAPI)) + ";\n"));
        EXPECT_TRUE(has(doc->second, "\"title\": \"Users API\""));
        // First, before any action's route can take the path.
        const std::string route = "ContractRoute::add('GET', " + phpStr(serve) +
                                  ", [\\App\\Http\\Zarn\\OpenApiDocument::class, 'show']);\n";
        // Must hold before the positions are compared: a missing route would give npos, the
        // largest value, and the comparison would then say nothing about order.
        ASSERT_TRUE(has(routes, route));
        EXPECT_LT(routes.find(route), routes.find("UsersController::class"));
    }
}

TEST(PhpNames, NowdocLabelNeverEndsTheText) {
    // The third text holds both the label and the label with one underscore as whole lines, so the
    // label grows twice. In the fourth, X is a label byte and the other occurrence follows an x
    // rather than a line's start, so neither would end the text and the plain label stays.
    const std::pair<const char*, const char*> cases[] = {
        {"{\n  \"a\": 1\n}", "<<<'ZARN_OPENAPI'\n{\n  \"a\": 1\n}\nZARN_OPENAPI"},
        // The label ends a nowdoc at a line's start, after blanks, unless a label byte follows.
        {"[\n\tZARN_OPENAPI;\n]", "<<<'ZARN_OPENAPI_'\n[\n\tZARN_OPENAPI;\n]\nZARN_OPENAPI_"},
        {"ZARN_OPENAPI\nZARN_OPENAPI_", "<<<'ZARN_OPENAPI__'\nZARN_OPENAPI\nZARN_OPENAPI_\nZARN_OPENAPI__"},
        {"ZARN_OPENAPIX\n x ZARN_OPENAPI", "<<<'ZARN_OPENAPI'\nZARN_OPENAPIX\n x ZARN_OPENAPI\nZARN_OPENAPI"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(nowdoc(text), want) << text;
}

}  // namespace
}  // namespace zarn::php
