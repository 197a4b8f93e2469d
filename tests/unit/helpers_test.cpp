/*
 * Checks the naming and reach helpers of the emitters: path parameters, middleware order, snake
 * casing, and which models and enums a module's actions pull in. Small contracts are built in code
 * by actionUsing, moduleOf and the testsupport builders, then handed to a helper and compared with
 * a literal list. ContractIndex is tested twice over: on hand-written contracts with known
 * positions, and against the three ref functions, which answer the same questions by walking
 * names. expectAgrees runs that comparison, putting its questions for a contract to one index, so
 * an answer that leaned on an earlier question can show up.
 */
#include "emitter/helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <unordered_map>

#include "contract/scalars.h"
#include "emitter/casing.h"
#include "emitter/contract_index.h"
#include "test_support.h"

namespace zarn::emitter {
namespace {

using Strings = std::vector<std::string>;

using testsupport::field;
using testsupport::mapOf;
using testsupport::model;

using testsupport::enumOf;

// actionUsing is a GET action "Act" at "/" taking input and query types and
// returning the output type (an empty name leaves that slot unused).
ast::Action actionUsing(std::string input, std::string output, std::string query = "") {
    // Middleware is left empty; a test that needs it sets it on the returned action.
    ast::Action a;
    a.Name = "Act";
    a.Method = "GET";
    a.Path = "/";
    a.Input = std::move(input);
    a.Output = std::move(output);
    a.Query = std::move(query);
    return a;
}

// Every module gets the same name, so the tests that compare several modules tell them apart by
// position.
ast::Module moduleOf(std::vector<ast::Action> actions) {
    ast::Module m;
    m.Name = "Mod";
    m.Actions = std::move(actions);
    return m;
}

// Set iteration order is no basis for a comparison, so the names are copied out and sorted by byte
// value. Capitals come before small letters, which is why "string" stands last in the expected
// lists.
Strings sorted(const NameSet& s) {
    Strings v(s.begin(), s.end());
    std::sort(v.begin(), v.end());
    return v;
}

// A name starts with a letter or underscore and runs until a character that cannot belong to it:
// ":name.json" gives "name", while ":2fa" and ":-y" give nothing. Repeats are kept, so a path with
// ":id" twice yields two entries.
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
    EXPECT_EQ(ToOpenAPIPath("/users/:id/posts/:post_id"), "/users/{id}/posts/{post_id}");
    // Text around and between parameters, and colons that start nothing,
    // are kept byte for byte.
    EXPECT_EQ(ToOpenAPIPath("/f/:name.json/:2x/:/t"), "/f/{name}.json/:2x/:/t");
    // Parameters that touch are rewritten one by one with nothing put between them: ":b:c" becomes
    // "{b}{c}".
    EXPECT_EQ(ToOpenAPIPath("/a:b:c"), "/a{b}{c}");
    EXPECT_EQ(ToOpenAPIPath("/plain"), "/plain");
}

// a3 has no middleware and must add nothing. AuthGuard keeps the first place it got from a1,
// although a2 lists it after RateLimit.
TEST(HelpersMiddleware, FirstAppearanceOrder) {
    ast::Action a1 = actionUsing("", ""), a2 = actionUsing("", ""), a3 = actionUsing("", "");
    a1.Middleware = {"AuthGuard"};
    a2.Middleware = {"RateLimit", "AuthGuard"};
    EXPECT_EQ(CollectModuleMiddleware(moduleOf({a1, a2, a3})), (Strings{"AuthGuard", "RateLimit"}));
    // Past a few names a set takes over; the order stays.
    Strings many;
    std::vector<ast::Action> actions;
    // Names run M0 to M24 and then repeat for the last 15 actions, so `many` stops growing at 25
    // entries. M0 is also on each action, which adds a duplicate at every step without changing
    // the order.
    for (int i = 0; i < 40; ++i) {
        ast::Action a = actionUsing("", "");
        const std::string name = std::string("M").append(std::to_string(i % 25));
        a.Middleware = {name, "M0"};
        actions.push_back(a);
        if (i < 25) many.push_back(name);
    }
    EXPECT_EQ(CollectModuleMiddleware(moduleOf(actions)), many);
}

TEST(HelpersTransitiveModels, CycleStops) {
    // A and B refer to each other, so a walk that did not remember visited names would not end.
    ast::AST c;
    c.Models = {model("A", {field("b", "B")}), model("B", {field("a", "A")})};
    auto mod = moduleOf({actionUsing("", "A")});
    EXPECT_EQ(sorted(ContractIndex(c).TransitiveModels(mod)), (Strings{"A", "B"}));
}

TEST(HelpersTransitiveModels, ReachesParentsArraysMapsAndKeepsActionNames) {
    ast::AST c;
    ast::Field tags = field("tags", "Tag");
    tags.IsArray = true;
    c.Models = {
        model("Base", {field("id", "uuid")}),
        model("Input", {tags, mapOf("byKey", "Value")}, "Base"),
        model("Tag", {}),
        model("Value", {field("role", "Role")}),
        model("Unused", {}),
        model("Q", {}),
    };
    c.Enums = {enumOf("Role")};
    // Outputs that are a scalar or an enum still land in the set.
    auto mod = moduleOf({actionUsing("Input", "string", "Q"), actionUsing("", "Role")});
    // Each name arrives by its own road: Base by extends, Tag as an array element, Value as a map
    // value, Q as a query type. Role is here because an action returns it; the field Value.role
    // alone would not put an enum in the set.
    EXPECT_EQ(sorted(ContractIndex(c).TransitiveModels(mod)),
              (Strings{"Base", "Input", "Q", "Role", "Tag", "Value", "string"}));
}

TEST(HelpersTransitiveModels, LaterDuplicateModelWins) {
    ast::AST c;
    // The first A points to B and the second to C. Since the later declaration is the one
    // followed, B must stay out of the result.
    c.Models = {model("A", {field("x", "B")}), model("A", {field("y", "C")}), model("B", {}),
                model("C", {})};
    EXPECT_EQ(sorted(ContractIndex(c).TransitiveModels(moduleOf({actionUsing("A", "")}))),
              (Strings{"A", "C"}));
}

TEST(HelpersUsedEnums, FromReachableFieldsOnly) {
    ast::AST c;
    // Flag is used as a map value and must count like a plain field type. Status sits in Other,
    // which no action reaches.
    c.Models = {model("User", {field("role", "Role"), mapOf("flags", "Flag")}),
                model("Other", {field("s", "Status")})};
    c.Enums = {enumOf("Role"), enumOf("Flag"), enumOf("Status"), enumOf("Direct")};
    // Direct is only an action output: not added here.
    auto mod = moduleOf({actionUsing("", "User"), actionUsing("", "Direct")});
    EXPECT_EQ(sorted(CollectUsedEnums(c, mod)), (Strings{"Flag", "Role"}));
}

TEST(HelpersUsedTypes, OrderOfThePasses) {
    struct Case {
        const char* name;
        ast::AST contract;
        ast::Module module;
        Strings want;
    };
    // Address is declared before User, so a result that starts with User shows that action types
    // are listed ahead of declaration order.
    ast::AST addressUser;
    addressUser.Models = {model("Address", {field("street", "string")}),
                          model("User", {field("home", "Address")})};

    ast::AST withEnums;
    // Level occurs nowhere but as a map value, and Spare is not used at all, so Level must come
    // last and Spare must be missing.
    withEnums.Models = {model("Settings", {mapOf("level", "Level")}),
                        model("User", {field("role", "Role"), field("s", "Settings")})};
    withEnums.Enums = {enumOf("Level"), enumOf("Role"), enumOf("Spare")};

    const Case cases[] = {
        {"action pass first", addressUser, moduleOf({actionUsing("", "User")}), {"User", "Address"}},
        {"primitive outputs skipped", addressUser, moduleOf({actionUsing("", "string")}), {}},
        // Settings is a model reached through User; Role comes from a field
        // in pass two, Level (map value only) from the enum pass.
        {"map value enum listed last",
         withEnums,
         moduleOf({actionUsing("User", "", "User")}),
         {"User", "Settings", "Role", "Level"}},
        {"non-model action name kept", addressUser, moduleOf({actionUsing("Ghost", "User")}),
         {"Ghost", "User", "Address"}},
    };
    for (const auto& c : cases) EXPECT_EQ(CollectUsedTypes(c.contract, c.module), c.want) << c.name;
}

// Words splits at a capital that follows a small letter or digit, so "HTTPServer" stays one word.
// Acronyms also splits before the last capital of a run ("http_server") but not after a digit
// ("item2name"). EveryCapital splits at each capital and keeps existing underscores, hence
// "__private". Bytes outside ASCII pass through unchanged in all three.
TEST(SnakeCase, EveryStyle) {
    struct Case {
        const char* in;
        const char* words;
        const char* acronyms;
        const char* everyCapital;
    } cases[] = {
        {"GetById", "get_by_id", "get_by_id", "get_by_id"},
        {"userID", "user_id", "user_id", "user_i_d"},
        {"HTTPServer", "httpserver", "http_server", "h_t_t_p_server"},
        {"Item2Name", "item2_name", "item2name", "item2_name"},
        {"already_snake", "already_snake", "already_snake", "already_snake"},
        {"_Private", "private", "private", "__private"},
        {"a__b_", "a_b", "a_b", "a__b_"},
        {"_", "", "", "_"},
        {"", "", "", ""},
        {"ÄbcDé", "Äbc_dé", "Äbc_dé", "Äbc_dé"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SnakeCase(c.in, SnakeStyle::Words), c.words) << c.in;
        EXPECT_EQ(SnakeCase(c.in, SnakeStyle::Acronyms), c.acronyms) << c.in;
        EXPECT_EQ(SnakeCase(c.in, SnakeStyle::EveryCapital), c.everyCapital) << c.in;
        std::string out = "x";  // appending keeps what was there
        // The text already in the buffer does not count as a previous word: "_Private" appended to
        // "x" gives "xprivate", with no underscore between.
        AppendSnakeCase(out, c.in, SnakeStyle::Words);
        EXPECT_EQ(out, std::string("x") + c.words) << c.in;
    }
}

// ---- ContractIndex ------------------------------------------------------------
//
// The index against a plain reference: the reach questions answered the
// slow, obvious way (a walk by name over the whole contract per question).
// Contracts here are not validated, so repeated names, a model and an enum
// of one name, unknown names and a model called Map all occur.

NameSet refTransitiveModels(const ast::AST& contract, const ast::Module& module) {
    // The keys are views of names inside the contract and the values point at its models, so the
    // contract must stay unchanged while the map is in use.
    std::unordered_map<std::string_view, const ast::Model*> models;
    for (const auto& m : contract.Models) models[m.Name] = &m;  // a later declaration wins
    NameSet result;
    std::deque<std::string> work;
    for (const auto& a : module.Actions) {
        if (!a.Input.empty()) work.push_back(a.Input);
        if (!a.Output.empty()) work.push_back(a.Output);
        if (!a.Query.empty()) work.push_back(a.Query);
    }
    while (!work.empty()) {
        std::string name = std::move(work.front());
        work.pop_front();
        // Skipping names already in the result is what ends the walk on cycles and on models that
        // refer to themselves.
        if (result.count(name) > 0) continue;
        // The lookup has to come before the insert, because the insert moves the name away.
        auto it = models.find(name);
        result.insert(std::move(name));
        // Scalars, enums and unknown names that an action gives stay in the result but have no
        // fields to follow.
        if (it == models.end()) continue;
        const ast::Model& m = *it->second;
        // A parent is queued without asking whether it is a model, unlike field types below. With
        // "A" extending "Ghost", "Ghost" therefore ends up in the set.
        if (!m.Extends.empty()) work.push_back(m.Extends);
        for (const auto& f : m.Fields) {
            if (models.count(f.Type) > 0) work.push_back(f.Type);
            if (f.IsMap && models.count(f.MapValueType) > 0) work.push_back(f.MapValueType);
        }
    }
    return result;
}

NameSet refUsedEnums(const ast::AST& contract, const ast::Module& module) {
    NameSet enums;
    for (const auto& e : contract.Enums) enums.insert(e.Name);
    const NameSet reachable = refTransitiveModels(contract, module);
    NameSet used;
    for (const auto& m : contract.Models) {
        // Reach is tested by name, so when A is declared twice both declarations add their enums,
        // even though the walk followed just the later one.
        if (reachable.count(m.Name) == 0) continue;
        for (const auto& f : m.Fields) {
            if (enums.count(f.Type) > 0) used.insert(f.Type);
            if (f.IsMap && enums.count(f.MapValueType) > 0) used.insert(f.MapValueType);
        }
    }
    return used;
}

Strings refUsedTypes(const ast::AST& contract, const ast::Module& module) {
    Strings out;
    NameSet listed;
    // The insert reports whether the name is new, so the first pass to mention a name fixes its
    // place.
    auto list = [&](const std::string& name) {
        if (listed.insert(name).second) out.push_back(name);
    };
    // First pass: action types in the order input, output, query. Scalars are dropped, but an
    // unknown name such as "Ghost" is kept.
    for (const auto& a : module.Actions)
        for (const std::string* name : {&a.Input, &a.Output, &a.Query})
            if (!name->empty() && !ast::IsScalar(*name)) list(*name);
    NameSet modelNames, enumNames;
    for (const auto& m : contract.Models) modelNames.insert(m.Name);
    for (const auto& e : contract.Enums) enumNames.insert(e.Name);
    const NameSet reachable = refTransitiveModels(contract, module);
    // Second pass: reachable models in declaration order, each followed by its fields' own types.
    // Map value types are not looked at here, so an enum used just as a map value waits for the
    // last pass.
    for (const auto& m : contract.Models) {
        if (reachable.count(m.Name) == 0) continue;
        list(m.Name);
        for (const auto& f : m.Fields)
            if (modelNames.count(f.Type) > 0 || enumNames.count(f.Type) > 0) list(f.Type);
    }
    const NameSet usedEnums = refUsedEnums(contract, module);
    for (const auto& e : contract.Enums)
        if (usedEnums.count(e.Name) > 0) list(e.Name);
    return out;
}

// expectAgrees asks one index about every module of the contract, and then
// about `extra` (which the contract does not hold), in turn.
void expectAgrees(const ast::AST& c, const std::vector<ast::Module>& extra = {}) {
    // The index is built once and shared by all the modules. Those in `extra` lie outside the
    // contract, so it must answer from a module's actions and not from its place in the contract.
    const ContractIndex index(c);
    std::vector<const ast::Module*> modules;
    for (const auto& m : c.Modules) modules.push_back(&m);
    for (const auto& m : extra) modules.push_back(&m);
    for (std::size_t i = 0; i < modules.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(index.TransitiveModels(*modules[i]), refTransitiveModels(c, *modules[i]));
        EXPECT_EQ(index.UsedEnums(*modules[i]), refUsedEnums(c, *modules[i]));
        EXPECT_EQ(index.UsedTypes(*modules[i]), refUsedTypes(c, *modules[i]));
    }
}

TEST(ContractIndex, LookupsAndResolvedFields) {
    ast::AST c;
    c.Models = {model("A", {field("x", "B")}), model("B", {field("r", "Role"), mapOf("m", "A")}, "A"),
                model("A", {field("y", "int")})};
    c.Enums = {enumOf("Role")};
    const ContractIndex index(c);
    EXPECT_EQ(index.ModelPos("A"), 2u);  // the later declaration
    EXPECT_EQ(index.ModelPos("Role"), ContractIndex::npos);
    EXPECT_EQ(index.EnumPos("Role"), 0u);
    // The index hands out pointers into the contract itself, so the contract must outlive it.
    EXPECT_EQ(index.FindModel("B"), &c.Models[1]);
    EXPECT_EQ(index.FindEnum("B"), nullptr);
    // B extends "A", which resolves to position 2, the later A, and not to position 0.
    EXPECT_EQ(index.Parent(1), 2u);
    EXPECT_EQ(index.Parent(0), ContractIndex::npos);
    const auto b = index.Fields(1);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].type.enm, 0u);
    EXPECT_EQ(b[0].type.model, ContractIndex::npos);
    EXPECT_FALSE(b[0].isMap);
    EXPECT_TRUE(b[1].isMap);
    EXPECT_EQ(b[1].mapValue.model, 2u);
    // The overridden A at position 0 still has its own fields resolved: x is B, at position 1.
    EXPECT_EQ(index.Fields(0)[0].type.model, 1u);
    EXPECT_EQ(index.Fields(2)[0].type.model, ContractIndex::npos);
}

TEST(ContractIndex, ReachKeepsActionEnumsApart) {
    ast::AST c;
    c.Models = {model("Unused", {field("s", "Status")}), model("User", {field("role", "Role")}),
                model("Page", {mapOf("users", "User")})};
    c.Enums = {enumOf("Status"), enumOf("Role"), enumOf("Format")};
    const ContractIndex index(c);
    // Page is at position 2 and leads through its map to User at 1, yet the models come back as 1,
    // 2. Role, at 1, is both a field type and an action output and so appears in both enum lists;
    // Format is named twice and listed once.
    const auto r = index.ReachOf(moduleOf({actionUsing("", "Page", "Format"), actionUsing("Format", "Role")}));
    EXPECT_EQ(r.models, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(r.usedEnums, (std::vector<std::size_t>{1}));
    EXPECT_EQ(r.actionEnums, (std::vector<std::size_t>{1, 2}));
}

TEST(ContractIndex, IrregularContractsAgreeWithReference) {
    ast::AST c;
    c.Models = {
        model("A", {field("e", "E1"), field("b", "B")}),        // overridden by the later A
        model("B", {mapOf("m", "Map"), field("both", "Both")}),
        model("A", {field("c", "C"), mapOf("f", "E2")}, "Ghost"),
        model("C", {field("self", "C")}, "E3"),                  // extends an enum name
        model("Map", {field("z", "E3")}),
        model("Both", {}),
        model("", {field("e", "E1")}),
    };
    // E2 is declared twice, while Both and Map name a model as well as an enum, so one name can
    // resolve both ways.
    c.Enums = {enumOf("E2"), enumOf("E1"), enumOf("Both"), enumOf("E2"), enumOf("E3"), enumOf("Map")};
    c.Modules = {
        moduleOf({actionUsing("A", "string")}),
        moduleOf({actionUsing("B", "Ghost", "E2")}),
        moduleOf({actionUsing("", "Both"), actionUsing("Both", "E1")}),
        moduleOf({}),
    };
    expectAgrees(c, {moduleOf({actionUsing("C", "B", "A")})});
}

// Many small contracts drawn from a few names, so that repeats and clashes
// of every kind occur, each checked module by module on one index.
TEST(ContractIndex, DrawnContractsAgreeWithReference) {
    // Models, enums, parents, fields and actions all draw from these eight names, so clashes are
    // frequent. The list includes a scalar and the empty name, which leaves an action slot or
    // parent unset.
    const Strings names = {"A", "B", "C", "D", "Map", "E", "string", ""};
    // The seed is fixed, so a failing round comes back when the same build is run again.
    std::mt19937 rng(20240611);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto name = [&] { return names[pick(names.size())]; };
    for (int round = 0; round < 300; ++round) {
        ast::AST c;
        // Counts start at zero: up to six models with up to three fields each, so empty contracts
        // and models without fields are drawn too.
        for (std::size_t i = pick(7); i > 0; --i) {
            std::vector<ast::Field> fields;
            for (std::size_t j = pick(4); j > 0; --j)
                fields.push_back(pick(3) == 0 ? mapOf("f", name()) : field("f", name()));
            c.Models.push_back(model(name(), std::move(fields), pick(3) == 0 ? name() : ""));
        }
        for (std::size_t i = pick(4); i > 0; --i) c.Enums.push_back(enumOf(name()));
        for (std::size_t i = pick(4); i > 0; --i) {
            std::vector<ast::Action> actions;
            for (std::size_t j = pick(3); j > 0; --j) actions.push_back(actionUsing(name(), name(), name()));
            c.Modules.push_back(moduleOf(std::move(actions)));
        }
        SCOPED_TRACE(round);
        expectAgrees(c);
    }
}

}  // namespace
}  // namespace zarn::emitter
