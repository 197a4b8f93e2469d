// Contracts shaped to make a careless walk quadratic or deep: long extends
// chains and rings, many unknown names, a huge misspelled name, a path that
// repeats one parameter, a module with very many routes. Each checks the
// answer, so a faster path that changed it would fail here too.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "contract/validator.h"
#include "emitter/helpers.h"
#include "emitter/tshelpers/tstext.h"
#include "frontend/typescript/client.h"
#include "test_support.h"

namespace zarn {
namespace {

using namespace testsupport;
using Strings = std::vector<std::string>;

ast::Model modelAt(std::string name, std::string extends, std::int64_t line) {
    ast::Model m = model(std::move(name), {field("x", "string")}, std::move(extends));
    m.SourceFile = "/p/app.zarn";
    m.Line = line;
    return m;
}

std::string cycle(const std::string& model, std::int64_t line, const std::string& via) {
    return "app.zarn:" + std::to_string(line) + ": model \"" + model + "\": circular inheritance detected via \"" + via +
           "\"";
}

TEST(Scaling, InheritanceRingsAndTails) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> models;  // name, extends
        Strings want;
    } cases[] = {
        {"a tail leading into a ring reports where it enters",
         {{"A", "B"}, {"B", "C"}, {"C", "B"}, {"D", "A"}},
         {cycle("A", 1, "B"), cycle("B", 2, "B"), cycle("C", 3, "C"), cycle("D", 4, "B")}},
        {"a model extending itself", {{"A", "A"}, {"B", "A"}}, {cycle("A", 1, "A"), cycle("B", 2, "A")}},
        {"a chain that ends is fine", {{"A", "B"}, {"B", "C"}, {"C", ""}}, {}},
        {"a chain into an unknown parent stops there",
         {{"A", "B"}, {"B", "Nope"}},
         {"app.zarn:2: model \"B\": extends unknown model \"Nope\""}},
        {"a second declaration walks its own chain",
         {{"A", "B"}, {"B", ""}, {"A", "C"}, {"C", "A"}},
         {"app.zarn:3: duplicate model name: \"A\"", cycle("A", 3, "A")}},
        {"two rings share nothing",
         {{"A", "B"}, {"B", "A"}, {"X", "Y"}, {"Y", "X"}, {"T", "Y"}},
         {cycle("A", 1, "A"), cycle("B", 2, "B"), cycle("X", 3, "X"), cycle("Y", 4, "Y"), cycle("T", 5, "Y")}},
    };
    for (const auto& c : cases) {
        ast::AST a;
        std::int64_t line = 0;
        for (const auto& [name, extends] : c.models) a.Models.push_back(modelAt(name, extends, ++line));
        EXPECT_EQ(validator::Messages(validator::Validate(a)), c.want) << c.what;
    }
}

// The nearest ancestor that declares a field answers, also along chains
// that share ancestors; a second declaration of a name keeps its own walk.
TEST(Scaling, RedeclaredFieldsAlongChains) {
    auto m = [](std::string name, std::string extends, std::vector<ast::Field> fields, std::int64_t line) {
        ast::Model x = model(std::move(name), std::move(fields), std::move(extends));
        x.SourceFile = "/p/app.zarn";
        for (auto& f : x.Fields) f.Line = line;
        x.Line = line;
        return x;
    };
    ast::AST a;
    a.Models = {m("A", "B", {field("id", "int"), field("name", "string")}, 1),
                m("B", "C", {field("id", "string")}, 2),
                m("C", "", {field("id", "uuid"), field("name", "int")}, 3),
                m("D", "C", {field("name", "string"), field("name", "bool")}, 4),
                m("A", "C", {field("id", "int")}, 5)};
    Strings want = {
        "app.zarn:5: duplicate model name: \"A\"",
        "app.zarn:1: model \"A\", field \"id\": redeclares the field of \"B\" with type int instead of string",
        "app.zarn:1: model \"A\", field \"name\": redeclares the field of \"C\" with type string instead of int",
        "app.zarn:2: model \"B\", field \"id\": redeclares the field of \"C\" with type string instead of uuid",
        "app.zarn:4: model \"D\", field \"name\": redeclares the field of \"C\" with type string instead of int",
        "app.zarn:4: model \"D\": duplicate field name \"name\"",
        "app.zarn:4: model \"D\", field \"name\": redeclares the field of \"C\" with type bool instead of int",
        "app.zarn:5: model \"A\", field \"id\": redeclares the field of \"C\" with type int instead of uuid",
    };
    EXPECT_EQ(validator::Messages(validator::Validate(a)), want);
}

// A chain and a ring of 200,000 models: the walk is linear, so these take
// milliseconds; walking each model's chain from scratch took minutes.
TEST(Scaling, LongChainAndRing) {
    const int n = 200000;
    ast::AST chain, ring;
    for (int i = 0; i < n; ++i) {
        chain.Models.push_back(modelAt("M" + std::to_string(i), i + 1 < n ? "M" + std::to_string(i + 1) : "", i + 1));
        ring.Models.push_back(modelAt("M" + std::to_string(i), "M" + std::to_string((i + 1) % n), i + 1));
    }
    EXPECT_TRUE(validator::Messages(validator::Validate(chain)).empty());
    auto errs = validator::Messages(validator::Validate(ring));
    ASSERT_EQ(errs.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(errs[12345], cycle("M12345", 12346, "M12345"));

    // The Node backend places every parent's schema before its children
    // without recursing once per level.
    chain.Modules.clear();
    auto tree = renderBackend("node", chain);
    const std::string& schemas = tree.at("schemas/schemas.ts");
    EXPECT_LT(schemas.find("const M199999Schema"), schemas.find("const M0Schema"));
}

// queriedChain is n models, each extending the next, and one module of n
// actions that all read the chain's head as their query. The root's field
// has rootType.
ast::AST queriedChain(int n, const char* rootType) {
    ast::AST c;
    for (int i = 0; i < n; ++i) {
        const char* type = i == n - 1 ? rootType : "string";
        c.Models.push_back(model("M" + std::to_string(i), {field("f" + std::to_string(i), type)},
                                 i + 1 < n ? "M" + std::to_string(i + 1) : ""));
    }
    ast::Module m = module("Big", "/big", {});
    for (int i = 0; i < n; ++i) {
        ast::Action a = action("a" + std::to_string(i), "GET", "/a" + std::to_string(i));
        a.Query = "M0";
        m.Actions.push_back(a);
    }
    c.Modules = {m};
    return c;
}

std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t k = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++k;
    return k;
}

// Many actions read the head of a long chain as their query: the Node
// routes walk its inherited fields once and write them once, not once per
// action.
TEST(Scaling, ChainQueriedByManyActions) {
    const int n = 20000;
    // One field at the root to convert.
    // The OpenAPI document of this contract lists every inherited field for
    // every action (its size grows with the square of n), so the tree is
    // rendered without the served document: what is measured is the routes.
    emitter::EmitOptions options;
    options.OpenAPI.Serve.clear();
    emitter::MemorySink sink;
    ASSERT_TRUE(backendNamed("node").Emit(queriedChain(n, "int"), emitter::ModuleSelection::all(), sink, options).ok());
    const std::string text = sink.Tree().at("routes/big.routes.ts");
    EXPECT_EQ(countOf(text, "['f" + std::to_string(n - 1) + "', 'int', false]"), 1u);
    EXPECT_EQ(countOf(text, "parseQuery(M0Schema, req.query, fieldsOfM0)"), static_cast<std::size_t>(n));
}

// Go: each decoder reads its inherited fields through its parent's, and
// each query model's field table is written once, so neither grows with
// the square (or cube) of the chain.
TEST(Scaling, GoChainDecodersAndQueryTablesAreWrittenOnce) {
    const int n = 20000;
    // Not served: the OpenAPI document of this contract lists the whole
    // chain for every action, n * n parameters.
    emitter::EmitOptions opts;
    opts.OpenAPI.Serve = "";
    emitter::MemorySink sink;
    ASSERT_TRUE(backendNamed("go").Emit(queriedChain(n, "string"), emitter::ModuleSelection::all(), sink, opts).ok());
    const auto files = sink.Tree();
    const std::string& decode = files.at("internal/models/decode.go");
    EXPECT_LT(decode.size(), static_cast<std::size_t>(n) * 600);
    EXPECT_EQ(countOf(decode, "\tm.M1.decodeFields(d)\n"), 1u);
    EXPECT_EQ(countOf(files.at("internal/routes/routes.go"), "var queryFieldsOfM0 = "), 1u);
    EXPECT_EQ(countOf(files.at("internal/routes/big.go"), "readQuery(r, &query, queryFieldsOfM0)"),
              static_cast<std::size_t>(n));
}

TEST(Scaling, SuggestionsStayBoundedAndExact) {
    // The bound on the distance leaves ordinary typos alone and drops far
    // fetched ones that half the name's length would still have allowed.
    EXPECT_EQ(validator::findSuggestion("Subscripton", {"Subscription"}), "Subscription");
    EXPECT_EQ(validator::findSuggestion("Sbscrptnxx", {"Subscription"}), "");
    // Visiting candidates by length must not change which one wins a tie.
    EXPECT_EQ(validator::findSuggestion("Rolee", {"Rolexyz", "Role", "Roles"}), "Role");
    EXPECT_EQ(validator::findSuggestion("Rolee", {"Roles", "Role"}), "Roles");

    // One huge name, misspelled once: found with a linear amount of work.
    std::string big(400000, 'a');
    big[0] = 'Q';
    std::string typo = big;
    typo.back() = 'b';
    EXPECT_EQ(validator::findSuggestion(typo, {"Short", big}), big);

    // Thousands of unknown names against thousands of candidates: the run
    // ends, and the first names still get their suggestion.
    ast::AST a;
    ast::Model holder = model("Holder", {});
    for (int i = 0; i < 20000; ++i) {
        a.Models.push_back(model("Widget" + std::to_string(i), {}));
        holder.Fields.push_back(field("f" + std::to_string(i), "Wigdet" + std::to_string(i)));
    }
    a.Models.push_back(holder);
    auto errs = validator::Messages(validator::Validate(a));
    ASSERT_EQ(errs.size(), 20000u);
    EXPECT_EQ(errs[0], "model \"Holder\", field \"f0\": undefined type \"Wigdet0\" (did you mean \"Widget0\"?)");
}

// The client's input types come from inherited fields without listing
// them per model: a default redeclared without one no longer counts, and
// holding a model that differs is inherited with the field.
TEST(Scaling, InputTypesThroughInheritance) {
    ast::AST c;
    c.Models = {
        model("Base", {field("id", "string"), withDefault(field("n", "int"), "1")}),
        model("Child", {field("n", "int")}, "Base"),
        model("Grand", {field("extra", "string")}, "Child"),
        model("Kid", {field("more", "string")}, "Base"),
        model("Holder", {field("c", "Kid")}),
        model("HolderChild", {field("z", "string")}, "Holder"),
    };
    auto post = [](const char* name, const char* input) {
        ast::Action a = action(name, "POST", std::string("/") + name);
        a.Input = input;
        return a;
    };
    c.Modules = {module("M", "", {post("child", "Child"), post("grand", "Grand"), post("holder", "HolderChild")})};
    const std::string text = typescript::clientFile(c, {}, typescript::TypesSource::Node);
    EXPECT_NE(text.find("export type HolderChildInput = Omit<HolderChild, 'c'> & {"), std::string::npos) << text;
    EXPECT_NE(text.find("export type KidInput = Omit<Kid, 'n'> & {"), std::string::npos) << text;
    for (const char* absent : {"ChildInput =", "GrandInput", "HolderInput", "BaseInput"})
        EXPECT_EQ(text.find(std::string("export type ") + absent), std::string::npos) << absent;
    EXPECT_NE(text.find("child: (input: Child)"), std::string::npos);
}

TEST(Scaling, RepeatedPathParameterNames) {
    const Strings input = {"input"};
    tshelpers::ParamNames names(input);
    Strings got;
    for (const char* n : {"p", "p", "p", "p", "input", "input", "class", "p"}) got.push_back(names.Next(n));
    EXPECT_EQ(got, (Strings{"p", "p2", "p3", "p4", "input2", "input3", "class2", "p5"}));
    const Strings earlier = {"p", "p2", "p3"};
    tshelpers::ParamNames skip(earlier);
    EXPECT_EQ(skip.Next("p"), "p4");

    // 20,000 "/:p" segments: every name stays short and both sides agree.
    auto tree = renderBackend("node", repeatedParameterContract(20000));
    const std::string& iface = tree.at("interfaces/IDeepService.ts");
    EXPECT_NE(iface.find("p: string, p2: string, p3: string"), std::string::npos);
    EXPECT_NE(iface.find("p20000: string): Promise<Item>"), std::string::npos);
    EXPECT_LT(iface.size(), 400000u);
}

// referenceOrder is route registration as first written: each route, in
// contract order, goes in front of the first registered route of its method
// that shadows it, comparing it with every registered route.
std::vector<std::string> referenceOrder(const std::vector<std::pair<std::string, std::string>>& routes) {
    auto segs = [](const std::string& p) {
        Strings out;
        std::size_t start = 0;
        for (;;) {
            std::size_t slash = p.find('/', start);
            out.push_back(p.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos) return out;
            start = slash + 1;
        }
    };
    auto isParam = [](const std::string& s) {
        auto ps = emitter::ExtractPathParams(s);
        return ps.size() == 1 && s.size() == ps[0].size() + 1 && s[0] == ':';
    };
    auto shadows = [&](const Strings& a, const Strings& b) {
        if (a.size() != b.size()) return false;
        bool wider = false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] == b[i]) continue;
            bool pa = isParam(a[i]), pb = isParam(b[i]);
            if (pa && pb) continue;
            if (pa && emitter::ExtractPathParams(b[i]).empty()) {
                wider = true;
                continue;
            }
            return false;
        }
        return wider;
    };
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < routes.size(); ++i) {
        std::size_t at = order.size();
        for (std::size_t j = 0; j < order.size(); ++j) {
            const auto& r = routes[order[j]];
            if (r.first == routes[i].first && shadows(segs(r.second), segs(routes[i].second))) {
                at = j;
                break;
            }
        }
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), i);
    }
    Strings out;
    for (std::size_t i : order) out.push_back(routes[i].first + " " + routes[i].second);
    return out;
}

TEST(Scaling, RouteOrderMatchesPairwiseComparison) {
    const char* pieces[] = {"a", "b", ":id", ":x", "c:d", ""};
    const char* methods[] = {"GET", "DELETE"};
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::pair<std::string, std::string>> routes;
        ast::Module m = module("R", "", {});
        int n = 1 + static_cast<int>(rng() % 60);  // both sides of the pairwise threshold
        for (int i = 0; i < n; ++i) {
            std::string path;
            int segments = 1 + static_cast<int>(rng() % 3);
            for (int s = 0; s < segments; ++s) path += std::string("/") + pieces[rng() % 6];
            std::string method = methods[rng() % 2];
            routes.emplace_back(method, path);
            m.Actions.push_back(action("a" + std::to_string(i), method, path));
        }
        ast::AST c;
        c.Modules = {m};
        const std::string text = renderBackend("node", c).at("routes/r.routes.ts");
        Strings got;
        for (std::size_t at = text.find("\n  router."); at != std::string::npos; at = text.find("\n  router.", at + 1)) {
            std::size_t open = text.find("('", at), close = text.find("',", open);
            std::string method = text.substr(at + 10, open - at - 10);
            for (auto& ch : method) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            got.push_back(method + " " + text.substr(open + 2, close - open - 2));
        }
        ASSERT_EQ(got, referenceOrder(routes)) << "round " << round;
    }
}

TEST(Scaling, ModuleWithManyRoutes) {
    ast::AST c;
    ast::Module m = module("Big", "/api", {});
    for (int i = 0; i < 40000; ++i) {
        std::string in = "In" + std::to_string(i);
        c.Models.push_back(model(in, {field("id", "string")}));
        ast::Action a = action("a" + std::to_string(i), i % 2 ? "POST" : "GET", "/items/:id/r" + std::to_string(i));
        a.Input = in;
        m.Actions.push_back(a);
    }
    m.Actions.push_back(action("last", "GET", "/items/:id/:sub"));
    m.Actions.push_back(action("first", "GET", "/items/x/r0"));
    c.Modules = {m};
    const std::string text = renderBackend("node", c).at("routes/big.routes.ts");
    auto pos = [&](const std::string& s) { return text.find("router." + s + "'"); };
    EXPECT_LT(pos("get('/api/items/:id/r0"), pos("post('/api/items/:id/r1"));
    EXPECT_LT(pos("post('/api/items/:id/r39999"), pos("get('/api/items/:id/:sub"));
    // Shadowed by the route "/items/:id/r0" registered before it.
    EXPECT_LT(pos("get('/api/items/x/r0"), pos("get('/api/items/:id/r0"));
    EXPECT_NE(text.find("import { In0Schema, In1Schema,"), std::string::npos);
}

}  // namespace
}  // namespace zarn
