// The Rust backend: whole trees against golden files, plus targeted checks
// of the rules that matter (Rust names and keywords, escaping, wire names,
// collisions, boxing, status codes, error messages).
#include <gtest/gtest.h>

#include <unordered_set>

#include <map>
#include <string>
#include <vector>

#include "backends/rust/backend.h"
#include "backends/rust/names.h"
#include "contract/ast.h"
#include "emitter/emitter.h"
#include "openapi/openapi.h"
#include "test_support.h"

namespace zarn::rust {
namespace {

using testsupport::action;
using testsupport::array;
using testsupport::field;
using testsupport::loadFixture;
using testsupport::model;
using testsupport::optional;
using testsupport::renderBackend;
using testsupport::withDefault;

// An empty part matches any text, since find("") returns 0, so a needle has to be non-empty for
// the check to mean anything.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Looks up one generated file. A missing path records a non-fatal failure and yields an empty
// string, so the remaining checks of the test still run. The result refers into the tree, so the
// caller must keep the tree in a variable for as long as the text is used.
const std::string& file(const std::map<std::string, std::string>& tree, const std::string& path) {
    // Static because the function returns a reference: a local string would be gone by the time
    // the caller reads it.
    static const std::string none;
    auto it = tree.find(path);
    EXPECT_NE(it, tree.end()) << path << " was not generated";
    return it == tree.end() ? none : it->second;
}

// Each row gives a contract name and both Rust spellings of it. A word starts where a capital
// follows a lower-case letter or a digit, so a run of capitals stays one word: "getHTTPResponse"
// splits into get and HTTPResponse and gives get_httpresponse and GetHttpresponse. Keywords become
// raw identifiers as values and need no prefix as types, because the capital already sets them
// apart.
TEST(RustNames, Identifiers) {
    const struct {
        const char* in;
        // Expected from rustValueIdent, the spelling for fields, methods and parameters.
        const char* value;
        // Expected from rustTypeIdent, the spelling for structs, enums and enum variants.
        const char* type;
    } cases[] = {
        {"userId", "user_id", "UserId"},
        {"HTTPServer", "httpserver", "Httpserver"},
        {"user2Name", "user2_name", "User2Name"},
        {"type", "r#type", "Type"},
        {"move", "r#move", "Move"},
        {"self", "self", "Self"},
        {"super", "super", "Super"},
        {"crate", "crate", "Crate"},
        {"_", "value", "Value"},
        {"_1", "_1", "_1"},
        {"_1ClickApplications", "_1_click_applications", "_1ClickApplications"},
        {"in_progress", "in_progress", "InProgress"},
        {"UserProfile", "user_profile", "UserProfile"},
        {"getHTTPResponse", "get_httpresponse", "GetHttpresponse"},
        {"userID", "user_id", "UserId"},
        {"_leading__double_", "leading_double", "LeadingDouble"},
        {"__a__b__", "a_b", "AB"},
        // Names of built-in properties elsewhere are plain fields here (the
        // wire keeps them by rename).
        {"__proto__", "proto", "Proto"},
        {"toString", "to_string", "ToString"},
        // Identifiers are ASCII: rustc refuses module files of other names and
        // warns of look-alikes and mixed scripts. Names are in normal form
        // KC first (ſ is s) and cased over every letter.
        {"\u00c9clair", "u00e9clair", "U00c9clair"},
        {"\u00e9clair", "u00e9clair", "U00c9clair"},
        {"Stra\u00dfe", "strau00dfe", "Strau00dfe"},
        {"\u00b5", "u03bc", "U039c"},
        {"\u017fx", "sx", "Sx"},
        {"_\u540d\u524d", "u540du524d", "U540du524d"},
    };
    // The input is streamed into each message so that a failure names its row.
    for (const auto& c : cases) {
        EXPECT_EQ(rustValueIdent(c.in), c.value) << c.in;
        EXPECT_EQ(rustTypeIdent(c.in), c.type) << c.in;
    }
    // Drops the raw prefix and leaves the bare word.
    EXPECT_EQ(rustPlainIdent("r#type"), "type");

    // self, super, crate and Self cannot be raw identifiers: the scope that
    // claims them numbers them.
    emitter::NameClaims scope;
    // The reservation has to come before the first claim. On a fresh scope "self" would otherwise
    // be handed out unchanged, which rustc refuses as a field name. "type" is unaffected, since
    // r#type is a legal identifier.
    reservePathKeywords(scope);
    EXPECT_EQ(scope.Claim(rustTypeIdent("Self")), "Self2");
    EXPECT_EQ(scope.Claim(rustValueIdent("self")), "self2");
    EXPECT_EQ(scope.Claim(rustValueIdent("type")), "r#type");
}

// The result is in input order, and an earlier module keeps the plain name. Names the crate uses
// itself are taken from the start, so "Router" becomes router2. The later module "router2" then
// finds its own spelling taken and gets the number appended to the whole name, router22. "Type"
// turns into type2 and not r#type, and an empty name falls back to "module".
TEST(RustNames, ModulesAvoidTheCrateAndEachOther) {
    EXPECT_EQ(rustModuleIdents({"Users", "UserProfile", "userProfile", "Router", "Models", "Services", "Wire", "Type",
                                "Tokio", "Std", "Bin", "router2", "_20", "_1ClickApplications", ""}),
              (std::vector<std::string>{"users", "user_profile", "user_profile2", "router2", "models2", "services2",
                                        "wire2", "type2", "tokio2", "std2", "bin2", "router22", "_20",
                                        "_1_click_applications", "module"}));
}

// Type names are claimed in the order the contract declares them, which is why "user" takes User
// and the later "User" gets User2. Lookup is by the contract's spelling, so a declaration and a
// reference to it agree.
TEST(RustNames, TypesAreSpelledOnceForDeclarationAndReference) {
    ast::AST c;
    for (const char* name : {"APIKey", "Result", "user", "User", "Self"}) c.Models.push_back(model(name, {}));
    ast::Module m = testsupport::module("Result", "", {});
    c.Modules.push_back(m);
    // Built after the models and the module are in place, as the names are worked out from the
    // finished contract.
    const RustNames names(c);
    EXPECT_EQ(names.Type("APIKey"), "Apikey");
    EXPECT_EQ(names.Type("Result"), "Result2");  // would shadow the prelude's Result
    EXPECT_EQ(names.Type("user"), "User");
    EXPECT_EQ(names.Type("User"), "User2");
    EXPECT_EQ(names.Type("Self"), "Self2");
    // Built-in types go through the same lookup as models: a datetime is carried as a String and
    // an int as an i64.
    EXPECT_EQ(names.Type("datetime"), "String");
    EXPECT_EQ(names.Type("int"), "i64");
    // Traits are looked up by module index. The module is also called Result, but the Service
    // suffix already keeps its trait apart from the prelude's type, so no number is added.
    EXPECT_EQ(names.Trait(0), "ResultService");
}

TEST(RustNames, Escaping) {
    const struct {
        std::string in, want;
    } literals[] = {
        {"plain", "\"plain\""},
        {"C:\\new\\", "\"C:\\\\new\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\nb\tc\x01", "\"a\\nb\\tc\\u{1}\""},
        {"\xE2\x80\xAE" "evil", "\"\\u{202e}evil\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"bad\xFF", "\"bad\\u{fffd}\""},
    };
    for (const auto& c : literals) EXPECT_EQ(rustStr(c.in), c.want) << c.in;
    // Carriage return and line feed each become one space, hence the two spaces after "one". A
    // line break left in place would end the doc comment and spill the rest into code.
    EXPECT_EQ(rustDocText("one\r\ntwo */ \xE2\x81\xA6"), "one  two */ \\u{2066}");
    // Indented, a description would be a code block that `cargo test` runs.
    EXPECT_EQ(rustDocText("    std::process::exit(1);"), "std::process::exit(1);");
}

// An action has two names: the method on the service trait and the free handler function in the
// module file. They are numbered separately, because they live in different scopes and clash with
// different things.
TEST(RustNames, ActionNamesAvoidHandlerLocals) {
    ast::Module m = testsupport::module(
        "M", "/m/:svc", {action("router", "GET", "/:payload/:input/:type"), action("getX", "GET", "/a"),
                         action("get_x", "GET", "/b/:query/:query"), action("svc", "GET", "/c")});
    // One entry per action, in declaration order, so names[3] is "svc".
    auto names = rustActionNames(m);
    // Fatal, because the lines below index into the vector.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[3].Method, "svc");
    EXPECT_EQ(names[3].Handler, "svc2");  // the router function's parameter

    // svc.clone() on the Arc<dyn Service> would clone the Arc.
    auto arc = rustActionNames(testsupport::module("M", "", {action("clone", "GET", "/a"), action("into", "GET", "/b"),
                                                             action("drop", "GET", "/c")}));
    EXPECT_EQ(arc[0].Method, "clone2");
    // Likewise into() is a method of any Rust value through the standard Into trait, so a service
    // method of that name would be ambiguous on the Arc.
    EXPECT_EQ(arc[1].Method, "into2");
    EXPECT_EQ(arc[2].Method, "drop2");
    EXPECT_EQ(names[0].Method, "router");
    EXPECT_EQ(names[0].Handler, "router2");  // the module file's own router function
    // Parameters of the module's path come before those of the action's own route: svc from
    // "/m/:svc", then payload, input and type. The first three are numbered because the handler
    // has locals of those names; type merely needs the raw prefix.
    EXPECT_EQ(names[0].Params, (std::vector<std::string>{"svc2", "payload2", "input2", "r#type"}));
    EXPECT_EQ(names[1].Method, "get_x");
    // "getX" and "get_x" both snake-case to get_x; the one declared second gets the number.
    EXPECT_EQ(names[2].Method, "get_x2");
    // "query" is a handler local, so the first :query already becomes query2 and the repeated one
    // query3.
    EXPECT_EQ(names[2].Params, (std::vector<std::string>{"svc2", "query2", "query3"}));
}

// Numbering or recasing a Rust name must not change what travels in the JSON, so a renamed field
// or variant carries an explicit serde rename with the contract's spelling.
TEST(RustEmitter, WireNamesAreTheContractsOwn) {
    auto tree = renderBackend("rust", loadFixture("rust-edge"));
    // A rename_all rule would derive wire names from the Rust ones, and could not tell InProgress
    // from InProgress2 in the way the contract spells them.
    for (const auto& [path, text] : tree) EXPECT_FALSE(contains(text, "rename_all")) << path;
    const std::string& models = file(tree, "src/models.rs");
    EXPECT_TRUE(contains(models, "    #[serde(rename = \"in_progress\")]\n    InProgress,\n"));
    EXPECT_TRUE(contains(models, "    #[serde(rename = \"inProgress\")]\n    InProgress2,\n"));
    EXPECT_TRUE(contains(models, "    #[serde(rename = \"self\")]\n    pub self2: String,\n"));
    // This matches the field's line alone. serde drops the r# prefix when it names a field, so the
    // wire name is "type" without a rename.
    EXPECT_TRUE(contains(models, "    pub r#type: String,\n"));
    EXPECT_TRUE(contains(models, "    #[serde(rename = \"createdAt\")]\n"));
    // The second field that snake-cases to user_id keeps its own wire name.
    EXPECT_TRUE(contains(models, "    #[serde(rename = \"user_id\")]\n    pub user_id2: String,\n"));
}

// Base declares id and label, Child declares extra and label. Child's struct must come out as id,
// label, extra: the redeclared label stays in the inherited position but takes Child's default.
TEST(RustEmitter, InheritedFieldsComeFirstAndRedeclaredOnesReplaceThem) {
    ast::AST c;
    c.Models.push_back(model("Base", {field("id", "uuid"), withDefault(field("label", "string"), "\"base\"")}));
    c.Models.push_back(
        model("Child", {field("extra", "int"), withDefault(field("label", "string"), "\"child\"")}, "Base"));
    const std::string models = modelsFile(c, RustNames(c));
    const std::string& text = models;
    // Cuts away everything before Child, so that Base's own fields and its "base" default cannot
    // satisfy or spoil the checks below.
    const auto child = text.substr(text.find("pub struct Child"));
    const auto id = child.find("pub id: String"), label = child.find("pub label: String"),
               extra = child.find("pub extra: i64");
    ASSERT_NE(id, std::string::npos);
    EXPECT_LT(id, label);
    EXPECT_LT(label, extra);
    // Searching from just past the first match finds a second declaration of label, which Rust
    // would reject as a duplicate field.
    EXPECT_EQ(child.find("pub label", label + 1), std::string::npos);
    EXPECT_TRUE(contains(child, "\"child\".to_string()"));
    EXPECT_FALSE(contains(child, "\"base\""));
}

// A struct that contains itself by value has no finite size. Option stores its value inline and
// does not help, so parent needs a Box. Vec already keeps its elements on the heap, so children
// does not. Node and Pair contain each other, and both links of that cycle are boxed. Tag leads
// back to nothing and stays plain.
TEST(RustEmitter, OnlyFieldsThatCloseACycleAreBoxed) {
    ast::AST c;
    c.Models.push_back(model("Node", {optional(field("parent", "Node")), array(field("children", "Node")),
                                      optional(field("pair", "Pair")), field("tag", "Tag")}));
    c.Models.push_back(model("Pair", {field("left", "Node")}));
    c.Models.push_back(model("Tag", {field("name", "string")}));
    const std::string models = modelsFile(c, RustNames(c));
    EXPECT_TRUE(contains(models, "pub parent: Option<Box<Node>>,"));
    EXPECT_TRUE(contains(models, "pub children: Vec<Node>,"));
    EXPECT_TRUE(contains(models, "pub pair: Option<Box<Pair>>,"));
    EXPECT_TRUE(contains(models, "pub left: Box<Node>,"));
    EXPECT_TRUE(contains(models, "pub tag: Tag,"));
}

// A default that cannot be written as a Rust value of the field's type produces no default
// function: "1.2.3" is not a number, 99999999999999999999 is beyond the i64 maximum of
// 9223372036854775807, and a single string is not a list.
TEST(RustEmitter, DefaultsWithoutARustFormAreLeftOut) {
    ast::AST c;
    c.Models.push_back(model("D", {withDefault(field("whole", "float"), "2"), withDefault(field("odd", "float"), "1.2.3"),
                                   withDefault(field("big", "int"), "99999999999999999999"),
                                   withDefault(array(field("list", "string")), "\"x\""),
                                   withDefault(optional(field("opt", "bool")), "false"),
                                   withDefault(field("1st", "int"), "1")}));
    const std::string models = modelsFile(c, RustNames(c));
    // The contract's "2" must gain a fraction, since Rust does not accept an integer literal where
    // an f64 is expected.
    EXPECT_TRUE(contains(models, "fn default_whole() -> f64 {\n        2.0\n"));
    // An optional field's default is wrapped in Some, because the function returns the field's
    // full type.
    EXPECT_TRUE(contains(models, "fn default_opt() -> Option<bool> {\n        Some(false)\n"));
    // A field may not start with a digit, so "1st" becomes _1st. The function name needs no
    // underscore, as its default_ prefix already makes it valid.
    EXPECT_TRUE(contains(models, "#[serde(default = \"D::default_1st\")]\n    pub _1st: i64,"));
    // Looks for the function names, which would appear in the function and in the serde attribute
    // alike.
    for (const char* absent : {"default_odd", "default_big", "default_list"}) EXPECT_FALSE(contains(models, absent));
}

// The success status follows from the HTTP method and from whether the action has an output.
// Without output a POST answers 201, a DELETE 204 and a PUT 200; a DELETE with output answers 200
// with a JSON body, since 204 may not carry one.
TEST(RustEmitter, SuccessStatusesAndRequestDecoding) {
    ast::AST c;
    c.Models.push_back(model("In", {field("a", "string")}));
    c.Models.push_back(model("Q", {optional(field("from", "date"))}));
    ast::Action postVoid = action("ping", "POST", "/ping");
    ast::Action deleteVoid = action("drop", "DELETE", "/x/:id");
    ast::Action deleteOut = action("take", "DELETE", "/x/:id/take");
    deleteOut.Output = "In";
    ast::Action putVoid = action("touch", "PUT", "/x/:id");
    putVoid.Input = "In";
    ast::Action list = action("list", "GET", "/x");
    list.Query = "Q";
    list.Output = "date";
    // Makes the output a list. A date is a String in Rust, so the handler and the trait return
    // Vec<String>.
    list.OutputArray = true;
    // A GET sends its input in the query string, beside the query.
    ast::Action find = action("find", "GET", "/find");
    find.Input = "In";
    find.Query = "Q";
    c.Modules.push_back(testsupport::module("Things", "", {postVoid, deleteVoid, deleteOut, putVoid, list, find}));
    auto tree = renderBackend("rust", c);
    const std::string& mod = file(tree, "src/things/mod.rs");
    const struct {
        // The opening parenthesis belongs to the search text, so a longer function name with the
        // same start does not match.
        const char* handler;
        const char* success;
    } cases[] = {
        {"pub async fn ping(", "Ok(StatusCode::CREATED)"},
        {"pub async fn drop2(", "Ok(StatusCode::NO_CONTENT)"},  // svc.drop() would be Drop::drop
        {"pub async fn take(", "Ok((StatusCode::OK, Json(result)))"},
        {"pub async fn touch(", "Ok(StatusCode::OK)"},
        {"pub async fn list(", "Ok((StatusCode::OK, Json(result)))"},
    };
    for (const auto& cs : cases) {
        auto at = mod.find(cs.handler);
        // Fatal, because substr throws when it is given npos as a start.
        ASSERT_NE(at, std::string::npos) << cs.handler;
        // The handler ends at the first closing brace in column one. Limiting the search to that
        // range keeps another handler's status from passing for this one's.
        auto end = mod.find("\n}\n", at);
        EXPECT_TRUE(contains(mod.substr(at, end - at), cs.success)) << cs.handler;
    }
    // Bodies are checked against the input's shape, queries against its
    // fields; extractors that can fail are results, answered as JSON.
    EXPECT_TRUE(contains(mod, "let payload: In = crate::wire::json_body(&headers, body, "
                              "&crate::wire::Shape::Model(\"In\", In::wire_fields))?;"));
    // An absent query string arrives as None, and as_deref passes it on by reference.
    EXPECT_TRUE(contains(mod, "let query: Q = crate::wire::query(query.as_deref(), Q::wire_fields())?;"));
    EXPECT_TRUE(contains(mod, "pub async fn find(State(svc): State<Arc<dyn ThingsService>>, RawQuery(query): RawQuery) "));
    // The input and the query of a GET are both decoded from the one raw query string, each
    // against its own field table. Borrowing it with as_deref is what allows the second read.
    EXPECT_TRUE(contains(mod, "let payload: In = crate::wire::query(query.as_deref(), In::wire_fields())?;"));
    // Path and body are taken as Results so that a failed extraction reaches the handler's own
    // error path and not axum's built-in reply. The body has to stay the last parameter, as axum
    // lets only the last extractor consume the request.
    EXPECT_TRUE(contains(mod, "pub async fn touch(State(svc): State<Arc<dyn ThingsService>>, params: "
                              "Result<Path<String>, PathRejection>, headers: HeaderMap, body: Result<Bytes, "
                              "BytesRejection>) "));
    EXPECT_TRUE(contains(mod, "let Path(id) = params.map_err(crate::wire::bad_path)?;"));
    EXPECT_TRUE(contains(mod, "-> Result<(StatusCode, Json<Vec<String>>), "));
    EXPECT_TRUE(contains(file(tree, "src/services.rs"),
                         "async fn list(&self, query: Q) -> Result<Vec<String>, Box<dyn std::error::Error + Send + "
                         "Sync>>;"));
}

// A selection limits the per-module files alone. Files that describe the whole crate are written
// on each run, since they have to list the modules that were not selected too.
TEST(RustEmitter, IncrementalRunRewritesOnlySelectedModules) {
    auto contract = loadFixture("rust-edge");
    // Selection goes by the contract's module name; its directory is models2 because src/models.rs
    // belongs to the crate.
    auto tree = renderBackend("rust", contract, emitter::ModuleSelection::only({"Models"}));
    EXPECT_EQ(tree.count("src/models2/mod.rs"), 1u);
    EXPECT_EQ(tree.count("src/router2/mod.rs"), 0u);
    for (const char* whole : {"Cargo.toml", "Cargo.lock", "src/main.rs", "src/lib.rs", "src/models.rs", "src/services.rs",
                              "src/router.rs", "src/wire.rs"})
        EXPECT_EQ(tree.count(whole), 1u) << whole;
    // The module router2 was not rewritten, yet the router still mounts it. Leaving it out would
    // drop its routes after a partial run.
    EXPECT_TRUE(contains(file(tree, "src/router.rs"), "router2_router(services.router2, &hooks)"));
}

TEST(RustEmitter, CheckLocatesWhatHasNoRustFormAndWriteErrorsNameTheirStep) {
    // A type with no Rust form is reported by Check, where it is declared.
    ast::AST bad;
    // One bad field beside a good one: exactly one diagnostic is expected, for x.
    bad.Models.push_back(model("Broken", {field("x", "Nope"), field("y", "string")}));
    bad.Models[0].SourceFile = "broken.zarn";
    // The diagnostic's location is put together from the model's file and the field's line.
    bad.Models[0].Fields[0].Line = 7;
    EXPECT_EQ(testsupport::backendNamed("rust").Check(bad),
              (std::vector<validator::Diagnostic>{
                  {"broken.zarn", 7, "model \"Broken\", field \"x\": undefined type \"Nope\"", ""}}));
    EXPECT_TRUE(testsupport::backendNamed("rust").Check(loadFixture("clashes")).empty());

    testsupport::FailingSink failing;
    // A sink that refuses a write must surface as a failed status, whose message gives the step
    // first and then the path.
    auto st = testsupport::backendNamed("rust").Emit(loadFixture("rust-example"), emitter::ModuleSelection::all(), failing,
                                                 {});
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), "write models.rs: cannot write src/models.rs");
}

// Every middleware name becomes one required field of Hooks; an action runs
// exactly the hooks it names, the contract's first outermost (the layer
// added last runs first), and the generated server supplies each one.
TEST(RustEmitter, MiddlewareNamesAreRequiredHooksInTheContractsOrder) {
    ast::Action both = action("both", "POST", "/both");
    both.Middleware = {"AuthGuard", "Audit"};
    ast::Action audited = action("audited", "GET", "/audited");
    audited.Middleware = {"Audit"};
    ast::Action lower = action("lower", "GET", "/lower");
    // Hooks are told apart by the contract's spelling. AuthGuard and auth_guard are therefore two
    // hooks, and the later one gets the field auth_guard2.
    lower.Middleware = {"auth_guard"};  // another name, the same Rust field name
    ast::Action open = action("open", "GET", "/open");
    ast::AST c;
    c.Modules.push_back(testsupport::module("Guarded", "/g", {both, audited, lower}));
    c.Modules.push_back(testsupport::module("Plain", "", {open}));
    auto tree = renderBackend("rust", c);

    const std::string& router = file(tree, "src/router.rs");
    // Fields appear in order of first use across the actions. Audit is named by two actions but
    // has a single field.
    EXPECT_TRUE(contains(router, "pub struct Hooks {\n    /// `middleware: AuthGuard`\n    pub auth_guard: Arc<dyn "
                                 "Middleware>,\n    /// `middleware: Audit`\n    pub audit: Arc<dyn Middleware>,\n"
                                 "    /// `middleware: auth_guard`\n    pub auth_guard2: Arc<dyn Middleware>,\n}"));
    // The first module's router starts the chain and the others are merged into it. Only a module
    // with middleware receives the hooks.
    EXPECT_TRUE(contains(router, "pub fn build_router(services: Services, hooks: Hooks) -> Router {\n"
                                 "    guarded_router(services.guarded, &hooks)\n"
                                 "        .merge(plain_router(services.plain))\n"));

    // The text shared by each expected layer, up to the point where the hook's field name follows.
    const std::string layer = ".route_layer(axum::middleware::from_fn_with_state(hooks.";
    const std::string& guarded = file(tree, "src/guarded/mod.rs");
    EXPECT_TRUE(contains(guarded, "pub fn router(svc: Arc<dyn GuardedService>, hooks: &crate::router::Hooks) -> Router {"));
    // The contract lists AuthGuard, then Audit, so the layers are written the other way round:
    // Audit first, AuthGuard after it and therefore around it. A request meets AuthGuard, then
    // Audit, then the handler. The layers sit inside the route call, so they cover this route's
    // method and no other.
    EXPECT_TRUE(contains(guarded, ".route(\"/g/both\", axum::routing::post(both)\n            " + layer +
                                      "audit.clone(), crate::router::run_hook))\n            " + layer +
                                      "auth_guard.clone(), crate::router::run_hook)))\n"));
    // The parentheses that close the route directly after the audit layer prove that no second
    // hook is attached.
    EXPECT_TRUE(contains(guarded, ".route(\"/g/audited\", axum::routing::get(audited)\n            " + layer +
                                      "audit.clone(), crate::router::run_hook)))\n"));
    EXPECT_TRUE(contains(guarded, "get(lower)\n            " + layer + "auth_guard2.clone()"));
    const std::string& plain = file(tree, "src/plain/mod.rs");
    EXPECT_TRUE(contains(plain, "pub fn router(svc: Arc<dyn PlainService>) -> Router {"));
    EXPECT_TRUE(contains(plain, ".route(\"/open\", axum::routing::get(open))\n"));
    // A module without middleware must not mention hooks at all, not even as an unused parameter.
    EXPECT_FALSE(contains(plain, "hooks"));

    const std::string& main = file(tree, "src/main.rs");
    // The struct has no optional fields, so main.rs has to fill in each one for the generated
    // server to compile.
    EXPECT_TRUE(contains(main, "        auth_guard: Arc::new(services::NotImplemented),\n"
                               "        audit: Arc::new(services::NotImplemented),\n"
                               "        auth_guard2: Arc::new(services::NotImplemented),\n"));
    EXPECT_TRUE(contains(main, "router::build_router(services, hooks);"));
    // The README's app supplies every hook too (the toolchain test compiles it).
    const std::string readme = testsupport::backendNamed("rust").Readme(c, {"gen"}).Body;
    for (const char* hook : {"auth_guard: Arc::new(MyHook), // your AuthGuard", "audit: Arc::new(MyHook), // your Audit",
                             "auth_guard2: Arc::new(MyHook), // your auth_guard", "build_router(services, hooks)"})
        EXPECT_TRUE(contains(readme, hook)) << hook;

    // Without middleware there is nothing to supply.
    ast::AST none;
    none.Modules.push_back(testsupport::module("Plain", "", {open}));
    auto bare = renderBackend("rust", none);
    // The struct disappears altogether, and build_router goes back to a single argument.
    EXPECT_FALSE(contains(file(bare, "src/router.rs"), "Hooks"));
    EXPECT_TRUE(contains(file(bare, "src/main.rs"), "router::build_router(services);"));
}

// What a request is checked against: every field's wire name and shape,
// required unless optional or defaulted (a default serde cannot fill in
// leaves the field required).
TEST(RustEmitter, WireFieldsDescribeEachModel) {
    ast::AST c;
    ast::Enum level;
    level.Name = "Level";
    level.Values = {"low", "in_progress"};
    c.Enums.push_back(level);
    // IsMap and MapValueType decide the shape here. With IsArray set as well, the field is a list
    // of maps and not a map of lists, which the nesting List(Map(Int)) below confirms.
    ast::Field counts = field("counts", "Map");
    counts.IsMap = true;
    counts.MapValueType = "int";
    counts.IsArray = true;
    c.Models.push_back(model("Kid", {field("s", "string")}));
    // level has a usable default and when is optional, so neither is required. tags has a default
    // too, but a single string cannot fill a list, so it stays required.
    c.Models.push_back(model("M", {field("userId", "int"), optional(field("when", "datetime")),
                                   withDefault(field("level", "Level"), "low"), counts,
                                   array(field("kids", "Kid")), withDefault(array(field("tags", "string")), "\"x\"")}));
    c.Models.push_back(model("Empty", {}));
    const std::string models = modelsFile(c, RustNames(c));
    EXPECT_TRUE(contains(models, "pub const WIRE_VALUES: &'static [&'static str] = &[\"low\", \"in_progress\"];"));
    // Expected rows of M's table, in field order. A nested model is given as the function
    // Kid::wire_fields, not as its result, so its table is fetched when a value is checked.
    const char* rows[] = {
        "crate::wire::Field { name: \"userId\", shape: crate::wire::Shape::Int, required: true },",
        "crate::wire::Field { name: \"when\", shape: crate::wire::Shape::DateTime, required: false },",
        "crate::wire::Field { name: \"level\", shape: crate::wire::Shape::Enum(\"Level\", Level::WIRE_VALUES), "
        "required: false },",
        "crate::wire::Field { name: \"counts\", shape: crate::wire::Shape::List(&crate::wire::Shape::Map("
        "&crate::wire::Shape::Int)), required: true },",
        "crate::wire::Field { name: \"kids\", shape: crate::wire::Shape::List(&crate::wire::Shape::Model(\"Kid\", "
        "Kid::wire_fields)), required: true },",
        "crate::wire::Field { name: \"tags\", shape: crate::wire::Shape::List(&crate::wire::Shape::String), "
        "required: true },",
    };
    for (const char* row : rows) EXPECT_TRUE(contains(models, row)) << row;
    // A model without fields still gets the function, with an empty table, so that other code can
    // refer to it like any model's.
    EXPECT_TRUE(contains(models, "pub fn wire_fields() -> &'static [crate::wire::Field] {\n        &[]\n    }"));
}

// The router serves the document `zarn openapi` exports, embedded from
// src/openapi.json, at the configured path and outside every hook; without
// a path there is neither route nor file.
TEST(RustEmitter, ServesItsOpenAPIDocumentWhereConfigured) {
    // Placed at the path that the second case below also serves the document from, so that POST
    // and GET meet on one path.
    ast::Action posted = action("publish", "POST", "/docs/openapi.json");
    posted.Middleware = {"Auth"};
    ast::AST c;
    c.Modules.push_back(testsupport::module("Docs", "", {posted}));
    const struct {
        const char* serve;
        const char* route;  // empty: none
    } cases[] = {
        {"/openapi.json", ".route(\"/openapi.json\", axum::routing::get(openapi_document))"},
        // A POST action at the same path keeps its hook; the GET has none.
        {"/docs/openapi.json", ".route(\"/docs/openapi.json\", axum::routing::get(openapi_document))"},
        {"", ""},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.serve);
        emitter::EmitOptions options;
        options.OpenAPI.Title = "Docs API";
        options.OpenAPI.Serve = cs.serve;
        // The sink is driven directly so that the test can pass its own options to Emit.
        emitter::MemorySink sink;
        ASSERT_TRUE(testsupport::backendNamed("rust").Emit(c, emitter::ModuleSelection::all(), sink, options).ok());
        // Kept in a variable because file() returns references into it.
        const auto tree = sink.Tree();
        const std::string& router = file(tree, "src/router.rs");
        // With serving off, the imports that only the document's handler needs must go as well, or
        // rustc would warn about them.
        if (*cs.route == '\0') {
            EXPECT_EQ(tree.count("src/openapi.json"), 0u);
            EXPECT_FALSE(contains(router, "openapi"));
            EXPECT_FALSE(contains(router, "IntoResponse"));
            continue;
        }
        // Compared in full with a spec built from the same contract and the same options, title
        // included.
        EXPECT_EQ(file(tree, "src/openapi.json"), openapi::BuildOpenAPISpec(c, options.OpenAPI));
        // include_str! resolves its path relative to the source file, so router.rs and
        // openapi.json must stay in the same directory.
        EXPECT_TRUE(contains(router, "pub const OPENAPI_DOCUMENT: &str = include_str!(\"openapi.json\");"));
        EXPECT_TRUE(contains(router, "([(header::CONTENT_TYPE, \"application/json\")], OPENAPI_DOCUMENT)"));
        EXPECT_TRUE(contains(router, "use axum::http::{header, StatusCode};"));
        // The document's route is added after the module routers and before the fallback, on the
        // outer router where no hook is attached.
        EXPECT_TRUE(contains(router, std::string("    docs_router(services.docs, &hooks)\n        ") + cs.route +
                                         "\n        .fallback(crate::wire::not_found)\n"));
        // The action's hook stays on the action's own route.
        EXPECT_FALSE(contains(router, "route_layer"));
        // The hook is attached to the POST in the module's file. axum combines different methods
        // registered for one path, so the GET beside it stays free of the hook.
        EXPECT_TRUE(contains(file(tree, "src/docs/mod.rs"), ".route(\"/docs/openapi.json\", axum::routing::post(publish)\n"
                                                            "            .route_layer("));
    }
}

// With no module router to start from, the chain begins at Router::new(). The services parameter
// is still there, so callers keep one signature, but its leading underscore keeps rustc from
// warning that it is unused.
TEST(RustEmitter, ContractWithoutModules) {
    ast::AST c;
    c.Models.push_back(model("Only", {field("a", "int")}));
    auto tree = renderBackend("rust", c);
    EXPECT_TRUE(contains(file(tree, "src/router.rs"), "pub struct Services {}\n"));
    EXPECT_TRUE(contains(file(tree, "src/router.rs"),
                         "pub fn build_router(_services: Services) -> Router {\n    Router::new()\n"
                         "        .route(\"/openapi.json\", axum::routing::get(openapi_document))\n"
                         "        .fallback(crate::wire::not_found)\n"));
    EXPECT_TRUE(contains(file(tree, "src/main.rs"), "let services = router::Services {};"));
    // The contract does have a model, but no trait refers to it, so the import would be unused.
    EXPECT_FALSE(contains(file(tree, "src/services.rs"), "use crate::models::*;"));
}

}  // namespace
}  // namespace zarn::rust
