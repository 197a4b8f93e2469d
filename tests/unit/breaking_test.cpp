// zarn breaking: the comparison of two contract versions, rule by rule, and
// the command around it (file, folder and git forms, text and JSON output).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "../cli/run.h"
#include "breaking/compare.h"
#include "breaking/gitsource.h"
#include "contract/lexer.h"
#include "contract/parser.h"
#include "contract/validator.h"

namespace zarn {
namespace {

using breaking::Change;

// A contract where every kind of use occurs: Role travels both ways, Status
// only in responses, Kind only in requests, Base reaches clients through
// User, Note is used by no action.
const std::string kBase = R"(
enum Role { admin user }
enum Status { active closed }
enum Kind { a b }
model Base { id: uuid }
model User extends Base {
  email: string
  nick?: string
  role: Role
  status: Status
  tags: string[]
}
model NewUser {
  email: string
  role: Role @default(user)
  kind: Kind
  age?: int
}
model Filter { q?: string }
model Note { text: string }
module Users {
  prefix: /users
  action GetUser {
    method: GET
    path: /:id
    output: User
  }
  action ListUsers {
    method: GET
    path: /
    query: Filter
    output: User[]
  }
  action CreateUser {
    method: POST
    path: /
    input: NewUser
    output: User
  }
}
module Health {
  action Ping {
    method: GET
    path: /ping
    output: string
  }
}
)";

// Takes a text through lexer, parser and validator, as both sides of a comparison need. A text
// that fails to lex or parse is reported and gives an empty contract, so the caller goes on and
// usually fails a second time on its own expectation. Validation errors are reported too, but the
// parsed contract is still returned.
ast::AST parseContract(const std::string& text) {
    auto tokens = lexer::Lexer(text).Tokenize();
    EXPECT_TRUE(tokens.ok()) << (tokens.ok() ? "" : tokens.error().message());
    if (!tokens.ok()) return {};
    // The tokens are moved into the parser and must not be used after this line.
    auto parsed = parser::Parser(std::move(tokens).value()).Parse();
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().message());
    if (!parsed.ok()) return {};
    auto errors = validator::Validate(*parsed);
    // The streamed message is evaluated only when the expectation fails, so front() is not reached
    // with an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front().Text();
    return std::move(parsed).value();
}

// Applies the edits in order, each to the first match in the text as the earlier edits left it. An
// edit therefore carries enough context to hit the right place: "  email: string\n  nick" picks
// the email of User, "  email: string\n  role: Role @" that of NewUser. Text that is not found
// fails the test and is skipped, so a case cannot pass unnoticed because its edit did nothing.
std::string replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
    for (const auto& [from, to] : edits) {
        auto pos = text.find(from);
        EXPECT_NE(pos, std::string::npos) << from;
        if (pos != std::string::npos) text.replace(pos, from.size(), to);
    }
    return text;
}

// "rule severity direction" per change, in report order.
std::vector<std::string> summarize(const std::vector<Change>& changes) {
    std::vector<std::string> out;
    // Locations and messages are left out here; a separate test covers them.
    for (const auto& c : changes)
        out.push_back(c.Rule + " " + breaking::SeverityName(c.Level) + " " + breaking::DirectionName(c.Dir));
    return out;
}

// One row of the rule table. The name becomes part of the test's name, so it must be unique and
// made of letters and digits. The expected lines must stand in the order Compare reports them,
// since the lists are compared as a whole.
struct RuleCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;  // applied to kBase to make the newer side
    std::vector<std::string> expected;
};

// GoogleTest finds this by its name and argument type and uses it to print a parameter. Without it
// a failing case would be shown as raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class BreakingRules : public ::testing::TestWithParam<RuleCase> {};

// Both sides pass through the validator, so the edits of a case must leave a valid contract. That
// is why the case that drops the value user from Role also moves the default of NewUser.role to
// admin.
TEST_P(BreakingRules, ReportsExactlyTheseChanges) {
    const auto& c = GetParam();
    auto older = parseContract(kBase);
    auto newer = parseContract(replaced(kBase, c.edits));
    EXPECT_EQ(summarize(breaking::Compare(older, newer)), c.expected);
}

// The last word of each expected line tells who is affected: response means clients read the type,
// request means the server does. The same edit is judged by that. A value added to Status or Role
// is breaking for responses, as clients may meet a value they don't know, while one added to Kind,
// which only the server reads, is safe. Moving the prefix into the paths keeps each address, as
// /users plus /:id is /users/:id, so only a safe prefix-changed is left.
const RuleCase kRuleCases[] = {
    {"Unchanged", {}, {}},
    // Modules and actions.
    {"ModuleRemoved",
     {{"module Health {\n  action Ping {\n    method: GET\n    path: /ping\n    output: string\n  }\n}", ""}},
     {"module-removed breaking both"}},
    {"ModuleAndActionAdded",
     {{"module Health {", "module Extra {\n  action X {\n    method: GET\n    path: /x\n  }\n}\nmodule Health {"},
      {"    output: string\n  }\n",
       "    output: string\n  }\n  action Pong {\n    method: GET\n    path: /pong\n  }\n"}},
     {"action-added safe none", "module-added safe none"}},
    {"ActionRenamed", {{"action GetUser", "action FetchUser"}},
     {"action-removed breaking both", "action-added safe none"}},
    {"PrefixChanged", {{"prefix: /users", "prefix: /people"}}, {"prefix-changed breaking both"}},
    {"PrefixFoldedIntoPathsMovesNothing",
     {{"  prefix: /users\n", ""},
      {"path: /:id", "path: /users/:id"},
      {"path: /\n    query", "path: /users/\n    query"},
      {"path: /\n    input", "path: /users/\n    input"}},
     {"prefix-changed safe none"}},
    {"MethodAndPathChanged",
     {{"method: POST\n    path: /", "method: PUT\n    path: /new"}},
     {"method-changed breaking request", "path-changed breaking request"}},
    {"PathParameterRenamed", {{"path: /:id", "path: /:userId"}}, {"path-param-renamed breaking both"}},
    {"PathParameterMoved", {{"path: /:id", "path: /:id/profile"}}, {"path-changed breaking request"}},
    {"InputQueryOutputChanged",
     {{"input: NewUser\n    output: User", "input: Filter\n    output: User[]"}, {"query: Filter", "query: NewUser"}},
     {"query-changed breaking request", "input-changed breaking request", "output-changed breaking response"}},
    // Fields of a type clients read (User, and Base through it).
    {"OutputFieldRemoved", {{"  nick?: string\n", ""}}, {"field-removed breaking response"}},
    {"OutputFieldBecameOptional", {{"  email: string\n  nick", "  email?: string\n  nick"}},
     {"field-now-optional breaking response"}},
    {"OutputFieldBecameRequiredOrAdded",
     {{"nick?: string", "nick: string"}, {"  tags: string[]\n", "  tags: string[]\n  born: date\n"}},
     {"field-now-required safe response", "field-added safe response"}},
    {"InheritedFieldChangedReportedOnceAtParent", {{"id: uuid", "id: int"}},
     {"field-type-changed breaking response"}},
    {"InheritedFieldRemovedReportedOnceAtParent", {{"model Base { id: uuid }", "model Base { }"}},
     {"field-removed breaking response"}},
    {"ParentDroppedButFieldsKept", {{"model User extends Base {", "model User {\n  id: uuid"}},
     {"parent-changed safe response"}},
    {"ListAndMapShapes",
     {{"tags: string[]", "tags: string"}, {"  role: Role\n  status", "  role: Role[]\n  status"}},
     {"field-type-changed breaking response", "field-type-changed breaking response"}},
    // Fields of a type the server reads (NewUser).
    {"InputFieldBecameRequired", {{"age?: int", "age: int"}}, {"field-now-required breaking request"}},
    {"InputFieldBecameRequiredWithDefault", {{"age?: int", "age: int @default(18)"}},
     {"field-now-required safe request", "default-added safe request"}},
    {"InputFieldsAdded",
     {{"  age?: int\n", "  age?: int\n  nick?: string\n  name: string\n  lang: string @default(\"en\")\n"}},
     {"field-added safe request", "required-field-added breaking request", "field-added safe request"}},
    {"InputFieldBecameOptional", {{"  email: string\n  role: Role @", "  email?: string\n  role: Role @"}},
     {"field-now-optional safe request"}},
    {"DefaultChanged", {{"role: Role @default(user)", "role: Role @default(admin)"}},
     {"default-changed breaking request"}},
    {"DefaultRemoved", {{"role: Role @default(user)", "role: Role"}}, {"default-changed breaking request"}},
    {"QueryFieldRemoved", {{"model Filter { q?: string }", "model Filter { }"}}, {"field-removed breaking request"}},
    // Types and enums.
    {"ModelAndEnumRenamed",
     {{"model Note {", "model Memo {"}, {"enum Kind { a b }", "enum Sort { a b }"}, {"kind: Kind", "kind: Sort"}},
     {"field-type-changed breaking request", "model-removed breaking none", "model-added safe none",
      "enum-removed breaking request", "enum-added safe none"}},
    {"UnusedModelChangesBreakNoOne", {{"model Note { text: string }", "model Note { text: int\n extra: string }"}},
     {"field-type-changed safe none", "field-added safe none"}},
    {"EnumValueRemovedByDirection",
     {{"enum Role { admin user }", "enum Role { admin }"},
      {"enum Status { active closed }", "enum Status { active }"},
      {"enum Kind { a b }", "enum Kind { a }"},
      {"role: Role @default(user)", "role: Role @default(admin)"}},
     {"default-changed breaking request", "enum-value-removed breaking both", "enum-value-removed breaking response",
      "enum-value-removed breaking request"}},
    {"EnumValueAddedByDirection",
     {{"enum Role { admin user }", "enum Role { admin user guest }"},
      {"enum Status { active closed }", "enum Status { active closed gone }"},
      {"enum Kind { a b }", "enum Kind { a b c }"}},
     {"enum-value-added breaking response", "enum-value-added breaking response", "enum-value-added safe request"}},
};

// The generator turns each row's name into the test name, so a single rule can be run with a
// filter such as Cases/BreakingRules.PrefixChanged.
INSTANTIATE_TEST_SUITE_P(Cases, BreakingRules, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Breaking, LocationsPointAtTheNewerSideUnlessTheThingIsGone) {
    auto older = parseContract(kBase);
    auto newer = parseContract(replaced(kBase, {{"\nenum Role", "\n\n\nenum Role"}, {"  nick?: string\n", ""}}));
    auto changes = breaking::Compare(older, newer);
    // Asserted rather than expected, because the lines below index into the list.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].Where.Older);
    EXPECT_EQ(changes[0].Where.Line, 8);  // nick's line in the older text
    EXPECT_EQ(changes[0].Message(), "model \"User\", field \"nick\": removed (clients read it)");

    // This edit makes two changes to one field: the type goes from string to int, and the question
    // mark goes away. The field still exists, so the location is on the newer side.
    newer = parseContract(replaced(kBase, {{"\nenum Role", "\n\n\nenum Role"}, {"nick?: string", "nick: int"}}));
    changes = breaking::Compare(older, newer);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FALSE(changes[0].Where.Older);
    EXPECT_EQ(changes[0].Where.Line, 10);  // moved down by the two new lines
}

// ---- the command ----

using clitest::run;
using clitest::Scratch;
using clitest::spit;

const std::string kOld = R"(
model User {
  id: uuid
  email: string
}
module Users {
  action Get {
    method: GET
    path: /users/:id
    output: User
  }
}
)";

// Runs the command inside the scratch folder with relative names, so the locations in the output
// are short and the whole text can be compared, colour codes included.
TEST(BreakingCommand, TextOutputAndExitStatus) {
    Scratch s;
    spit(s.path() + "/old.zarn", kOld);
    spit(s.path() + "/app.zarn", replaced(kOld, {{"  email: string\n", "  name?: string\n"}}));
    auto r = run({"breaking", "app.zarn", "--against", "old.zarn"}, s.path());
    EXPECT_EQ(r.status, 1) << r.err;
    // The edit removes email and adds an optional name. Only the breaking change is listed, at its
    // place in the older file because the field is gone from the newer one; the safe one is merely
    // counted, with a hint at --all.
    EXPECT_EQ(r.out,
              "old.zarn:4: \x1b[31mbreaking\x1b[0m: model \"User\", field \"email\": removed (clients read it)\n"
              "1 breaking change, 1 safe\x1b[2m (--all lists them)\x1b[0m\n");
    EXPECT_EQ(r.err, "");

    r = run({"breaking", "app.zarn", "--against", "old.zarn", "--all"}, s.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("app.zarn:4: \x1b[32msafe\x1b[0m: model \"User\", field \"name\": added as optional\n"),
              std::string::npos)
        << r.out;

    // Only safe changes: success, with the check mark.
    spit(s.path() + "/app.zarn", replaced(kOld, {{"  email: string\n", "  email: string\n  name?: string\n"}}));
    r = run({"breaking", "app.zarn", "--against", "old.zarn"}, s.path());
    // The exit status depends on breaking changes alone: one safe change still gives 0.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\x1b[32m✓\x1b[0m 0 breaking changes, 1 safe\x1b[2m (--all lists them)\x1b[0m\n");
}

TEST(BreakingCommand, JsonOutput) {
    Scratch s;
    // The input of a configuration is taken relative to the folder that holds it, so the older
    // contract here is v1/api/app.zarn.
    spit(s.path() + "/v1/zarn.config.json", R"({"input": "api/app.zarn"})");
    spit(s.path() + "/v1/api/app.zarn", kOld);
    spit(s.path() + "/zarn/zarn.config.json", R"({"input": "app.zarn"})");
    spit(s.path() + "/zarn/app.zarn",
         replaced(kOld, {{"path: /users/:id", "path: /users/:userId"}, {"id: uuid", "id: uuid\n  nick?: string"}}));
    // The current contract comes from the configuration, the older one from a folder.
    auto r = run({"breaking", "--against", "v1", "--format", "json", "--all"}, s.path());
    EXPECT_EQ(r.status, 1) << r.err;
    // With the last argument false, malformed JSON gives a discarded value instead of an
    // exception. The check for an array then fails and prints the output.
    auto doc = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(doc.is_array()) << r.out;
    ASSERT_EQ(doc.size(), 2u) << r.out;
    EXPECT_EQ(doc[0], nlohmann::json({{"file", "zarn/app.zarn"},
                                      {"line", 8},
                                      {"message",
                                       "module \"Users\", action \"Get\": path parameter :id renamed to :userId"},
                                      {"severity", "breaking"},
                                      {"rule", "path-param-renamed"},
                                      {"direction", "both"}}));
    EXPECT_EQ(doc[1]["severity"], "safe");
    EXPECT_EQ(doc[1]["rule"], "field-added");
}

TEST(BreakingCommand, NamesTheSideThatDoesNotLoadOrValidate) {
    Scratch s;
    spit(s.path() + "/app.zarn", kOld);
    // Usr is not declared anywhere, so this file parses but does not validate.
    spit(s.path() + "/bad.zarn", replaced(kOld, {{"output: User", "output: Usr"}}));
    auto r = run({"breaking", "app.zarn", "--against", "bad.zarn"}, s.path());
    EXPECT_EQ(r.status, 1);
    // The errors go to the error stream only; nothing is printed as a result when there was no
    // comparison.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("undefined output type \"Usr\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Error: \x1b[0molder contract (bad.zarn) is not valid (1 error(s))"), std::string::npos)
        << r.err;

    // The same two files with the sides swapped: now the invalid contract is the current one, and
    // the message has to say so.
    r = run({"breaking", "bad.zarn", "--against", "app.zarn"}, s.path());
    EXPECT_NE(r.err.find("current contract is not valid"), std::string::npos) << r.err;

    r = run({"breaking", "app.zarn", "--against", "missing.zarn"}, s.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("older contract (missing.zarn): reading missing.zarn"), std::string::npos) << r.err;

    // The file is compared with itself, so there are no changes, and the status of 1 can come only
    // from the unknown format.
    r = run({"breaking", "app.zarn", "--against", "app.zarn", "--format", "yaml"}, s.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("unknown format \"yaml\""), std::string::npos) << r.err;
}

// ---- the git form ----

void git(const std::string& dir, std::vector<std::string> args) {
    // Git takes -c options only before the subcommand, so they are put in front. They supply an
    // author and switch signing off for this one call, so commits work whatever the machine's own
    // git configuration says.
    args.insert(args.begin(), {"-c", "user.name=t", "-c", "user.email=t@example.com", "-c", "commit.gpgsign=false"});
    auto r = breaking::RunGit(dir, args);
    // A failed assertion leaves only this helper, not the test that called it, so the test goes on
    // with its next step.
    ASSERT_TRUE(r.ok()) << r.error().message();
}

TEST(BreakingGit, ReadsTheRevisionWithItsImportsAndLeavesTheWorkingTreeAlone) {
    Scratch s;
    const std::string repo = s.path();
    // Naming the branch makes git:main below independent of the default branch name set on the
    // machine.
    git(repo, {"init", "-q", "-b", "main"});
    spit(repo + "/zarn/zarn.config.json", R"({"input": "app.zarn"})");
    // One import is a wildcard through an alias, the other a relative path. The wildcard matters
    // most: the set of files it matches differs between the commit and the working tree.
    spit(repo + "/zarn/app.zarn", "import @models/*\nimport \"./modules/users.zarn\"\n");
    spit(repo + "/zarn/models/user.zarn", "model User {\n  id: uuid\n  email: string\n}\n");
    // The model is cut out of kOld because models/user.zarn already declares it.
    spit(repo + "/zarn/modules/users.zarn", replaced(kOld, {{"model User {\n  id: uuid\n  email: string\n}\n", ""}}));
    git(repo, {"add", "-A"});
    git(repo, {"commit", "-q", "-m", "v1"});

    // Working-tree edits: a field dropped from an imported file, a new model file.
    spit(repo + "/zarn/models/user.zarn", "model User {\n  id: uuid\n}\n");
    // No import has to change for this file: the wildcard picks it up on the current side. If the
    // older side listed the folder on disk, it would see Team as well, and the added model would
    // not be reported.
    spit(repo + "/zarn/models/team.zarn", "model Team {\n  id: uuid\n}\n");

    auto r = run({"breaking", "--against", "git:main", "--all"}, repo);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out,
              "main:zarn/models/user.zarn:3: \x1b[31mbreaking\x1b[0m: "
              "model \"User\", field \"email\": removed (clients read it)\n"
              "zarn/models/team.zarn:1: \x1b[32msafe\x1b[0m: model \"Team\": added\n"
              "1 breaking change, 1 safe\n");

    // Run from inside the contract folder, against the same commit by another name.
    r = run({"breaking", "app.zarn", "--against", "git:HEAD"}, repo + "/zarn");
    EXPECT_EQ(r.status, 1) << r.err;
    // The entry is given relative to zarn/, yet the location is still written from the top of the
    // repository.
    EXPECT_NE(r.out.find("HEAD:zarn/models/user.zarn:3: "), std::string::npos) << r.out;

    auto status = breaking::RunGit(repo, {"status", "--porcelain"});
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(*status, " M zarn/models/user.zarn\n?? zarn/models/team.zarn\n");
}

TEST(BreakingGit, UsesTheConfigurationOfThatRevision) {
    // The contract without its model, which each side imports from a folder of its own.
    const std::string actions = replaced(kOld, {{"model User {\n  id: uuid\n  email: string\n}\n", ""}});
    Scratch s;
    const std::string repo = s.path();
    git(repo, {"init", "-q"});
    // Then: entry main.zarn, types imported through a custom alias.
    spit(repo + "/zarn/zarn.config.json", R"({"input": "main.zarn", "aliases": {"types": "defs"}})");
    // The types alias is defined only in the configuration committed here; the later one does not
    // have it.
    spit(repo + "/zarn/main.zarn", "import @types/*\n" + actions);
    spit(repo + "/zarn/defs/user.zarn", "model User {\n  id: uuid\n  email: string\n}\n");
    git(repo, {"add", "-A"});
    git(repo, {"commit", "-q", "-m", "v1"});
    // Now: entry app.zarn, types under the default models alias.
    git(repo, {"mv", "zarn/main.zarn", "zarn/app.zarn"});
    // The moves are staged but never committed, so HEAD keeps main.zarn and defs/ while the
    // working tree has app.zarn and models/.
    git(repo, {"mv", "zarn/defs", "zarn/models"});
    spit(repo + "/zarn/zarn.config.json", R"({"input": "app.zarn"})");
    spit(repo + "/zarn/app.zarn", "import @models/*\n" + actions);
    spit(repo + "/zarn/models/user.zarn", "model User {\n  id: uuid\n}\n");

    // With the current configuration applied to both sides, the older one would look for app.zarn,
    // which HEAD does not have.
    auto r = run({"breaking", "--against", "git:HEAD"}, repo);
    EXPECT_EQ(r.status, 1) << r.err;
    // The path under defs/ shows that the older model was found through the old alias. Moving the
    // files and renaming the alias count as no change, hence 0 safe.
    EXPECT_EQ(r.out,
              "HEAD:zarn/defs/user.zarn:3: \x1b[31mbreaking\x1b[0m: "
              "model \"User\", field \"email\": removed (clients read it)\n"
              "1 breaking change, 0 safe\n");
}

TEST(BreakingGit, BadRevisionsAreErrors) {
    Scratch s;
    git(s.path(), {"init", "-q"});
    spit(s.path() + "/app.zarn", kOld);
    git(s.path(), {"add", "-A"});
    git(s.path(), {"commit", "-q", "-m", "v1"});
    // Written after the commit, so it exists on disk but not at HEAD; the last check of this test
    // needs that.
    spit(s.path() + "/new.zarn", kOld);

    struct {
        std::string against, message;
    } cases[] = {
        {"git:nope", "older contract (git:nope): unknown revision nope"},
        {"git:", "a revision is needed"},
        // Never passed to git as an option.
        {"git:--output=x", "invalid revision --output=x"},
    };
    for (const auto& c : cases) {
        // app.zarn is the same on disk and at HEAD, so the failure must come from the revision.
        auto r = run({"breaking", "app.zarn", "--against", c.against}, s.path());
        EXPECT_EQ(r.status, 1) << c.against;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The entry file did not exist at that revision.
    auto r = run({"breaking", "new.zarn", "--against", "git:HEAD"}, s.path());
    EXPECT_EQ(r.status, 1);
    // A copy on disk must not stand in for the one the revision lacks, or the contract would be
    // compared with itself and reported as unchanged.
    EXPECT_NE(r.err.find("new.zarn does not exist at HEAD"), std::string::npos) << r.err;
    // Had --output=x reached git as an option, git could have created a file called x in this
    // folder.
    EXPECT_FALSE(clitest::stdfs::exists(s.path() + "/x"));
}

// An import of the older side that climbs out of the repository, by a
// relative path or through an alias of that revision's configuration, would
// be read from the live disk: it is refused, naming file and line, and the
// outside file is never read.
TEST(BreakingGit, ImportsThatLeaveTheRepositoryAreRefused) {
    Scratch s;
    // The folder lies next to the repository, inside the same scratch folder, so it can be read
    // from disk but belongs to no commit.
    const std::string outsideDir = s.path() + "/outside";
    spit(outsideDir + "/secret.zarn", "model Secret {\n  id: uuid\n}\n");
    const std::string repo = s.path() + "/repo";
    git(s.path(), {"init", "-q", "repo"});
    // Goes up more levels than the test expects the folder to be deep, then down the full path of
    // the outside file. Steps beyond the root stay at the root, so the exact depth does not
    // matter.
    const std::string climb = "../../../../../../../../../../../../.." + outsideDir + "/secret.zarn";
    struct {
        std::string config, app, message;
    } cases[] = {
        {R"({"input": "app.zarn"})", "model A {\n  id: uuid\n}\nimport \"" + climb + "\"\n",
         "HEAD:zarn/app.zarn:4: import \"" + climb + "\" leaves the repository"},
        {"{\"input\": \"app.zarn\", \"aliases\": {\"ext\": \"../../../../../../../../../../../../../.." + outsideDir +
             "\"}}",
         "import @ext/secret\n", "HEAD:zarn/app.zarn:1: import \"@ext/secret.zarn\" leaves the repository"},
        {R"({"input": "app.zarn", "aliases": {"ext": "../.."}})", "import @ext/*\n",
         "HEAD:zarn/app.zarn:1: import \"@ext/*\" leaves the repository"},
    };
    for (const auto& c : cases) {
        spit(repo + "/zarn/zarn.config.json", c.config);
        spit(repo + "/zarn/app.zarn", c.app);
        git(repo, {"add", "-A"});
        // Each round adds a commit of its own, so HEAD is the case at hand; --allow-empty lets the
        // commit go through even when no file differs from the round before.
        git(repo, {"commit", "-q", "--allow-empty", "-m", "v"});
        // After the commit the working tree gets a plain contract with no imports. The current
        // side then loads without trouble, and the error can come only from the older one.
        spit(repo + "/zarn/zarn.config.json", R"({"input": "app.zarn"})");
        spit(repo + "/zarn/app.zarn", "model A {\n  id: uuid\n}\n");
        auto r = run({"breaking", "--against", "git:HEAD"}, repo);
        EXPECT_EQ(r.status, 1) << c.app;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Had the outside file been read, its model would be missing on the newer side and be
        // listed as removed. The search is for the model's name with its capital S, not for the
        // file name.
        EXPECT_EQ(r.out.find("Secret"), std::string::npos) << r.out;
    }
}


}  // namespace
}  // namespace zarn
