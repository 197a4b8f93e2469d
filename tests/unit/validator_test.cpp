// The validator: every rule with its exact message and location prefix,
// the order in which problems are reported, and the "did you mean" search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/lexer.h"
#include "contract/parser.h"
#include "contract/validator.h"

namespace zarn {
namespace {

using Strings = std::vector<std::string>;

// check parses one file's text as if the loader had read it from
// /project/zarn/<file> and validates it.
Strings check(const std::string& src, const std::string& file = "/project/zarn/user.zarn") {
    // A text that does not lex or parse has no value to take, so each stage returns early with a
    // marker. No validator message looks like the marker, so the caller's comparison fails as well
    // and shows which stage stopped.
    auto toks = lexer::Lexer(src).Tokenize();
    EXPECT_TRUE(toks.ok()) << src;
    if (!toks.ok()) return {"<lex error>"};
    // The tokens are moved out here, so toks must not be read after this line.
    auto parsed = parser::Parser(std::move(toks).value()).Parse();
    EXPECT_TRUE(parsed.ok()) << src << "\n-> " << (parsed.ok() ? "" : parsed.error().message());
    if (!parsed.ok()) return {"<parse error>"};
    ast::AST a = std::move(parsed).value();
    // The parser sees only text, so the file is attached here, to the three kinds of top-level
    // declaration. Fields and actions get none: their messages combine their own line with the
    // file of the declaration around them. Only the last part of the path is printed, which is why
    // the tests expect "user.zarn:5: " and not the full path.
    for (auto& m : a.Models) m.SourceFile = file;
    for (auto& m : a.Modules) m.SourceFile = file;
    for (auto& e : a.Enums) e.SourceFile = file;
    return validator::Messages(validator::Validate(a));
}

// Holds the accepted side of limits whose refused side is in Rules. 2024-02-29 passes because 2024
// is a leap year, while Rules refuses 2023-02-29. A UUID may mix upper and lower case, and a
// datetime may carry a fraction with an offset, or a plain Z. A stricter rule that breaks valid
// contracts shows up here first.
TEST(Validator, ValidContractHasNoErrors) {
    // Action names need to be unique only within their module, so Get may occur in both Users and
    // Other. An output may be a scalar, an enum, a model or a list of these, whereas Rules refuses
    // an enum as input or query. The enum default admin is a bare word; the same word in quotes
    // would be refused.
    EXPECT_EQ(check("enum Role { admin user }\n"
                    "model Base { id: uuid }\n"
                    "model User extends Base {\n"
                    "  role: Role @default(admin)\n"
                    "  name: string @default(\"x\")\n"
                    "  born?: date @default(\"2024-02-29\")\n"
                    "  at: datetime @default(\"2024-05-01T12:30:00.25+02:00\")\n"
                    "  key: uuid @default(\"123e4567-E89B-12d3-a456-426614174000\")\n"
                    "  n: int @default(0)\n"
                    "  m: int @default(-3)\n"
                    "  f: float @default(1.5)\n"
                    "  g: float @default(-0.25)\n"
                    "  b: bool @default(false)\n"
                    "  z: datetime @default(\"2024-05-01T12:30:00Z\")\n"
                    "  meta: Map<string, Role>\n"
                    "  tags: List<Base>\n"
                    "}\n"
                    "module Users {\n"
                    "  action Get { method: GET path: /u input: User query: Base output: Role[] }\n"
                    "  action List { method: GET path: /l output: string }\n"
                    "}\n"
                    "module Other { action Get { method: GET path: /o output: User } }\n"),
              Strings{});
}

TEST(Validator, Rules) {
    // In the inheritance rows, a cycle is reported for each model whose chain runs into it, naming
    // the first model met twice. From C the walk goes C, A, B and back to A, so C's message says
    // "A" although C is outside the ring; A and B name themselves. An unknown parent is reported
    // only by the model that names it: with A extending Nope and B extending A, B gets no error.
    struct Case {
        const char* name;
        std::string src;
        // Default messages show whether the value was quoted, since that decides the outcome. For
        // int, being a number and being whole are separate checks: "1.5" in quotes fails both and
        // gives two messages, "1" in quotes fails one, bare 1.5 the other. Values missing from a
        // list are accepted, such as -9223372036854775808, the lowest 64-bit integer, and -0.0.
        // The float range has two ends: 1 with 400 zeros exceeds the largest double, about
        // 1.8e308, and 0. with 400 zeros before the 1 lies below the smallest, about 4.9e-324.
        Strings want;
    } cases[] = {
        {"name collision",
         "enum User { a }\n\nmodel User {\n}\n",
         {"user.zarn:3: name collision: \"User\" is defined as both model and enum"}},
        {"suggestion from an enum",
         "enum Role { a }\n\nmodel User {\n  id: uuid\n  role: Rol\n}\n",
         {"user.zarn:5: model \"User\", field \"role\": undefined type \"Rol\" (did you mean \"Role\"?)"}},
        {"suggestion ignores case but keeps the candidate's",
         "model User { }\nmodel Post { author: user }\n",
         {"user.zarn:2: model \"Post\", field \"author\": undefined type \"user\" (did you mean \"User\"?)"}},
        {"scalar names are never suggested",
         "model A { x: strng }\n",
         {"user.zarn:1: model \"A\", field \"x\": undefined type \"strng\""}},
        {"models are suggested before enums",
         "enum Rolf { a }\nmodel Rolz { }\nmodel A { x: Rol }\n",
         {"user.zarn:3: model \"A\", field \"x\": undefined type \"Rol\" (did you mean \"Rolz\"?)"}},
        {"inheritance cycles",
         "model A extends B { }\nmodel B extends A { }\nmodel C extends A { }\n",
         {"user.zarn:1: model \"A\": circular inheritance detected via \"A\"",
          "user.zarn:2: model \"B\": circular inheritance detected via \"B\"",
          "user.zarn:3: model \"C\": circular inheritance detected via \"A\""}},
        {"self extension",
         "model A extends A { }\n",
         {"user.zarn:1: model \"A\": circular inheritance detected via \"A\""}},
        {"unknown parent",
         "model A extends Nope { }\nmodel B extends A { }\n",
         {"user.zarn:1: model \"A\": extends unknown model \"Nope\""}},
        {"parent that is an enum",
         "enum E { a }\nmodel A extends E { }\n",
         {"user.zarn:2: model \"A\": extends unknown model \"E\""}},
        {"int defaults",
         "model A {\n  a: int @default(1.5)\n  b: int @default(\"1.5\")\n  c: int @default(\"1\")\n}\n",
         {"user.zarn:2: model \"A\", field \"a\": @default for int must be a whole number, got 1.5",
          "user.zarn:3: model \"A\", field \"b\": @default for int must be a number, got \"1.5\"",
          "user.zarn:3: model \"A\", field \"b\": @default for int must be a whole number, got \"1.5\"",
          "user.zarn:4: model \"A\", field \"c\": @default for int must be a number, got \"1\""}},
        {"float, bool and text defaults",
         "model A {\n"
         "  f: float @default(\"1\")\n"
         "  active: bool @default(yes)\n"
         "  t: bool @default(\"true\")\n"
         "  name: string @default(bob)\n"
         "  d: date @default(2024)\n"
         "  dt: datetime @default(now)\n"
         "  u: uuid @default(1)\n"
         "}\n",
         {"user.zarn:2: model \"A\", field \"f\": @default for float must be a number, got \"1\"",
          "user.zarn:3: model \"A\", field \"active\": @default for bool must be true or false, got yes",
          "user.zarn:4: model \"A\", field \"t\": @default for bool must be true or false, got \"true\"",
          "user.zarn:5: model \"A\", field \"name\": @default for string must be a string, got bob",
          "user.zarn:6: model \"A\", field \"d\": @default for date must be a string, got 2024",
          "user.zarn:7: model \"A\", field \"dt\": @default for datetime must be a string, got now",
          "user.zarn:8: model \"A\", field \"u\": @default for uuid must be a string, got 1"}},
        {"enum defaults compare exactly with the first enum of the name",
         "enum Role { admin }\nenum Role { guest }\n"
         "model A {\n  a: Role @default(\"admin\")\n  b: Role @default(guest)\n  c: Role @default(admin)\n}\n",
         {"user.zarn:2: duplicate enum name: \"Role\"",
          "user.zarn:4: model \"A\", field \"a\": @default(\"admin\") is not a valid value for enum \"Role\" "
          "(did you mean \"admin\"?)",
          "user.zarn:5: model \"A\", field \"b\": @default(guest) is not a valid value for enum \"Role\""}},
        {"a misspelt enum default suggests the nearest value",
         "enum Role { admin guest }\nmodel A {\n  a: Role @default(admn)\n  b?: Role @default(gues)\n}\n",
         {"user.zarn:3: model \"A\", field \"a\": @default(admn) is not a valid value for enum \"Role\" "
          "(did you mean \"admin\"?)",
          "user.zarn:4: model \"A\", field \"b\": @default(gues) is not a valid value for enum \"Role\" "
          "(did you mean \"guest\"?)"}},
        {"undefined type keeps its default unchecked unless it is a known kind",
         "model A { x: Nope @default(1) }\n",
         {"user.zarn:1: model \"A\", field \"x\": undefined type \"Nope\""}},
        {"map fields: the value type is checked, and a default is refused",
         "model A {\n  m: Map<string, Nope>\n  n: Map<string, int> @default(\"x\")\n  o: Map<string, A>[]\n}\n",
         {"user.zarn:2: model \"A\", field \"m\": undefined Map value type \"Nope\"",
          "user.zarn:3: model \"A\", field \"n\": @default cannot be used on a map field, got \"x\""}},
        {"numbers that no target language compiles",
         "model A {\n"
         "  a: int @default(abc)\n"
         "  b: int @default(007)\n"
         "  c: int @default(-01)\n"
         "  d: float @default(abc)\n"
         "  e: float @default(1.2.3)\n"
         "  f: float @default(1.)\n"
         "  g: float @default(00.5)\n"
         "  h: int @default(\u0663)\n"  // an Arabic-Indic digit lexes as a number
         "  i: int @default(9223372036854775808)\n"
         "  j: int @default(-9223372036854775809)\n"
         "  k: int @default(-9223372036854775808)\n"
         "  l: float @default(1" + std::string(400, '0') + ".5)\n"
         "  m: float @default(0." + std::string(400, '0') + "1)\n"
         "  n: float @default(-0.0)\n"
         "}\n",
         {"user.zarn:2: model \"A\", field \"a\": @default for int must be a number, got abc",
          "user.zarn:3: model \"A\", field \"b\": @default for int must be a number without leading zeros, got 007",
          "user.zarn:4: model \"A\", field \"c\": @default for int must be a number without leading zeros, got -01",
          "user.zarn:5: model \"A\", field \"d\": @default for float must be a number, got abc",
          "user.zarn:6: model \"A\", field \"e\": @default for float must be a number, got 1.2.3",
          "user.zarn:7: model \"A\", field \"f\": @default for float must be a number, got 1.",
          "user.zarn:8: model \"A\", field \"g\": @default for float must be a number, got 00.5",
          "user.zarn:9: model \"A\", field \"h\": @default for int must be a number, got \u0663",
          "user.zarn:10: model \"A\", field \"i\": @default for int must fit in 64 bits "
          "(-9223372036854775808 to 9223372036854775807), got 9223372036854775808",
          "user.zarn:11: model \"A\", field \"j\": @default for int must fit in 64 bits "
          "(-9223372036854775808 to 9223372036854775807), got -9223372036854775809",
          "user.zarn:13: model \"A\", field \"l\": @default for float must be within the range of a 64-bit float, "
          "got 1" + std::string(400, '0') + ".5",
          "user.zarn:14: model \"A\", field \"m\": @default for float must be within the range of a 64-bit float, "
          "got 0." + std::string(400, '0') + "1"}},
        {"defaults on lists and models, malformed dates, times and UUIDs",
         "model B { }\n"
         "model A {\n"
         "  l: int[] @default(1)\n"
         "  r: List<string> @default(\"x\")\n"
         "  b: B @default(whatever)\n"
         "  d: date @default(\"2023-02-29\")\n"
         "  t: datetime @default(\"yesterday\")\n"
         "  n: datetime @default(\"2024-05-01 12:30:00\")\n"
         "  u: uuid @default(\"123e4567-e89b-12d3-a456-42661417400g\")\n"
         "  z: datetime @default(\"2024-05-01t12:30:00z\")\n"
         "}\n",
         {"user.zarn:3: model \"A\", field \"l\": @default cannot be used on a list field, got 1",
          "user.zarn:4: model \"A\", field \"r\": @default cannot be used on a list field, got \"x\"",
          "user.zarn:5: model \"A\", field \"b\": @default cannot be used on a model field, got whatever",
          "user.zarn:6: model \"A\", field \"d\": @default for date must be a date written YYYY-MM-DD, got \"2023-02-29\"",
          "user.zarn:7: model \"A\", field \"t\": @default for datetime must be a date and time written "
          "YYYY-MM-DDTHH:MM:SSZ or with an offset, got \"yesterday\"",
          "user.zarn:8: model \"A\", field \"n\": @default for datetime must be a date and time written "
          "YYYY-MM-DDTHH:MM:SSZ or with an offset, got \"2024-05-01 12:30:00\"",
          "user.zarn:9: model \"A\", field \"u\": @default for uuid must be a UUID written "
          "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx, got \"123e4567-e89b-12d3-a456-42661417400g\"",
          // The servers take upper-case T and Z only; so do defaults.
          "user.zarn:10: model \"A\", field \"z\": @default for datetime must be a date and time written "
          "YYYY-MM-DDTHH:MM:SSZ or with an offset, got \"2024-05-01t12:30:00z\""}},
        {"a field redeclared with another type than an ancestor's",
         "model Base {\n  id: uuid\n  tags: string[]\n}\n"
         "model Mid extends Base {\n  id: uuid\n  note?: string\n}\n"
         "model Leaf extends Mid {\n  id: int\n  tags: string\n  note: string\n}\n",
         {"user.zarn:10: model \"Leaf\", field \"id\": redeclares the field of \"Mid\" with type int instead of uuid",
          "user.zarn:11: model \"Leaf\", field \"tags\": redeclares the field of \"Base\" with type string instead of "
          "string[]"}},
        {"a string narrowed to an enum stands; an enum widened, or another shape, does not",
         "enum Kind { a b }\nmodel Base {\n  kind: string\n  kinds: string[]\n  byKey: Map<string, string>\n"
         "  fixed: Kind\n  one: string\n}\n"
         "model Leaf extends Base {\n  kind: Kind\n  kinds?: Kind[]\n  byKey: Map<string, Kind>\n  fixed: string\n"
         "  one: Kind[]\n}\n",
         {"user.zarn:13: model \"Leaf\", field \"fixed\": redeclares the field of \"Base\" with type string instead of "
          "Kind",
          "user.zarn:14: model \"Leaf\", field \"one\": redeclares the field of \"Base\" with type Kind[] instead of "
          "string"}},
        {"siblings do not inherit from each other",
         "model Base {\n  id: uuid\n}\nmodel A extends Base {\n  x: int\n}\nmodel B extends Base {\n  x: string\n}\n"
         "model C extends A {\n  x: string\n}\n",
         {"user.zarn:11: model \"C\", field \"x\": redeclares the field of \"A\" with type string instead of int"}},
        {"redeclared fields in a cycle are left to the cycle error",
         "model A extends B {\n  x: int\n}\nmodel B extends A {\n  x: string\n}\n",
         {"user.zarn:1: model \"A\": circular inheritance detected via \"A\"",
          "user.zarn:4: model \"B\": circular inheritance detected via \"B\""}},
        {"enums: duplicates, empty, repeated values",
         "enum E { a }\nenum E { }\nenum F { x y x x }\n",
         {"user.zarn:2: duplicate enum name: \"E\"", "user.zarn:2: enum \"E\" has no values",
          "user.zarn:3: enum \"F\": duplicate value \"x\"", "user.zarn:3: enum \"F\": duplicate value \"x\""}},
        {"duplicate models and fields",
         "model A { }\nmodel A {\n  x: int\n  x: Nope\n}\n",
         {"user.zarn:2: duplicate model name: \"A\"", "user.zarn:4: model \"A\": duplicate field name \"x\"",
          "user.zarn:4: model \"A\", field \"x\": undefined type \"Nope\""}},
        {"actions: duplicates and type references",
         "enum Role { a }\nmodel User { }\n"
         "module M {\n"
         "  action A { method: GET path: /a input: Role }\n"
         "  action A { method: GET path: /a input: Usr output: Rle query: Role }\n"
         "  action B { method: GET path: /b input: Nothing output: Nothing query: Nothing }\n"
         "}\n"
         "module M { }\n",
         {"user.zarn:4: module \"M\", action \"A\": undefined input type \"Role\" (did you mean \"Role\"?)",
          "user.zarn:5: module \"M\": duplicate action name: \"A\"",
          "user.zarn:5: module \"M\", action \"A\": undefined input type \"Usr\" (did you mean \"User\"?)",
          "user.zarn:5: module \"M\", action \"A\": undefined output type \"Rle\" (did you mean \"Role\"?)",
          "user.zarn:5: module \"M\", action \"A\": undefined query type \"Role\" (did you mean \"Role\"?)",
          "user.zarn:6: module \"M\", action \"B\": undefined input type \"Nothing\"",
          "user.zarn:6: module \"M\", action \"B\": undefined output type \"Nothing\"",
          "user.zarn:6: module \"M\", action \"B\": undefined query type \"Nothing\"",
          "user.zarn:8: duplicate module name: \"M\""}},
        {"checks run enums, models, modules in that order",
         "module M { action A { method: GET path: /a output: X } }\nmodel A { x: Y }\nenum E { }\n",
         {"user.zarn:3: enum \"E\" has no values", "user.zarn:2: model \"A\", field \"x\": undefined type \"Y\"",
          "user.zarn:1: module \"M\", action \"A\": undefined output type \"X\""}},
        // Letters whose normal form KC is no identifier in some target: a
        // syntax character (U+2E2F), a space and a mark (U+037A, U+FC5E,
        // U+FE70), a mark (U+0E33 gives one, U+FF9E is one), words with
        // spaces (U+FDFA). Other letters, ligatures among them, are names.
        {"names every target can spell",
         "model \u2E2F { a: int }\nmodel M {\n  x\u037A: int\n  \u0E33: int\n  a\uFC5E: int\n  \uFDFA: int\n"
         "  \uFE70b: int\n  \uFF9E: int\n  \u00E9t\u00E9: int\n  \uFB01eld: int\n  \u0394_1: int\n}\n"
         "enum E { ok v\u2E2F }\nmodule N\u037A { action \uFDFA { method: GET path: /a } }\n",
         {"user.zarn:13: enum \"E\", value \"v\u2E2F\": the name holds U+2E2F, which not every target language "
          "accepts in a name",
          "user.zarn:1: model \"\u2E2F\": the name holds U+2E2F, which not every target language accepts in a name",
          "user.zarn:3: model \"M\", field \"x\u037A\": the name holds U+037A, which not every target language "
          "accepts in a name",
          "user.zarn:4: model \"M\", field \"\u0E33\": the name holds U+0E33, which not every target language "
          "accepts in a name",
          "user.zarn:5: model \"M\", field \"a\uFC5E\": the name holds U+FC5E, which not every target language "
          "accepts in a name",
          "user.zarn:6: model \"M\", field \"\uFDFA\": the name holds U+FDFA, which not every target language "
          "accepts in a name",
          "user.zarn:7: model \"M\", field \"\uFE70b\": the name holds U+FE70, which not every target language "
          "accepts in a name",
          "user.zarn:8: model \"M\", field \"\uFF9E\": the name holds U+FF9E, which not every target language "
          "accepts in a name",
          "user.zarn:14: module \"N\u037A\": the name holds U+037A, which not every target language accepts in a "
          "name",
          "user.zarn:14: module \"N\u037A\", action \"\uFDFA\": the name holds U+FDFA, which not every target "
          "language accepts in a name"}},
        // A path segment is a :parameter or a run of characters no router
        // reads as syntax; routes of one shape name their parameters alike.
        {"paths routers can serve",
         "module A {\n  prefix: /f*\n"
         "  action a { method: GET path: /admin* }\n"
         "  action b { method: GET path: /x/:id.json }\n"
         "  action c { method: GET path: /a//b }\n"
         "  action d { method: GET path: /../etc }\n"
         "  action e { method: GET path: /it's/\"q\"/back\\slash }\n"
         "  action f { method: GET path: /caf%C3%A9 }\n"
         "  action g { method: GET path: /ok/:id/v1.2~x_y-z/@me/ }\n"
         "}\n",
         {"user.zarn:1: module \"A\": prefix \"/f*\": it holds '*', which routers read as syntax or clients encode; "
          "a path holds letters, digits, \"-\", \".\", \"_\", \"~\", \"@\" and :parameters",
          "user.zarn:3: module \"A\", action \"a\": path \"/admin*\": it holds '*', which routers read as syntax or "
          "clients encode; a path holds letters, digits, \"-\", \".\", \"_\", \"~\", \"@\" and :parameters",
          "user.zarn:4: module \"A\", action \"b\": path \"/x/:id.json\": \":id.json\" is not a whole segment of "
          "\":\" and a name",
          "user.zarn:5: module \"A\", action \"c\": path \"/a//b\": it has an empty segment (\"//\")",
          "user.zarn:6: module \"A\", action \"d\": path \"/../etc\": it has a segment \"..\"",
          "user.zarn:7: module \"A\", action \"e\": path \"/it's/\\\"q\\\"/back\\\\slash\": it holds '\\'', which "
          "routers read as syntax or clients encode; a path holds letters, digits, \"-\", \".\", \"_\", \"~\", \"@\" "
          "and :parameters",
          "user.zarn:8: module \"A\", action \"f\": path \"/caf%C3%A9\": it holds '%', which routers read as syntax "
          "or clients encode; a path holds letters, digits, \"-\", \".\", \"_\", \"~\", \"@\" and :parameters"}},
        {"routes of one shape under other parameter names",
         "module T {\n  prefix: /t\n"
         "  action a { method: GET path: /:id }\n"
         "  action b { method: DELETE path: /:tid }\n"
         "  action c { method: PUT path: /:id }\n"
         "}\nmodule U {\n  prefix: /t/:id\n  action d { method: GET path: /x }\n}\n",
         {"user.zarn:4: module \"T\", action \"b\": path \"/t/:tid\" matches the same requests as \"/t/:id\" "
          "(module \"T\", action \"a\", user.zarn:3) under other parameter names; name the parameters alike"}},
    };
    // In the path rows only the first offending character is reported, so the path with ', " and a
    // backslash gives one message, about the '. Parameter names are compared on prefix plus path,
    // across modules and regardless of method: DELETE /t/:tid clashes with GET /t/:id, PUT /t/:id
    // does not. The path /t/:id/x in module U has one segment more, so it is another shape.
    for (const auto& c : cases) {
        // In the redeclaration rows a field is compared with the nearest ancestor that declares
        // it: Leaf's id with Mid's, but its tags with Base's, because Mid has none. A change in
        // optionality alone is accepted, as for note. Narrowing string to an enum is accepted also
        // inside a list or a map value, while enum to string, or string to a list, is refused.
        EXPECT_EQ(check(c.src), c.want) << c.name;
    }
}

// Repeats are found however many names a declaration has, also once the
// names outgrow the short list scanned one by one, and a name seen once
// is never reported.
TEST(Validator, DuplicatesInLargeDeclarations) {
    // The expected messages are the same for each size apart from the numbers, so the result must
    // not depend on how many names a declaration holds.
    for (int n : {3, 24, 25, 60}) {
        std::string fields, values, actions;
        // The names are distinct within this loop; the repeats are added afterwards. The actions
        // all share one path, which is no error here, so only their names matter.
        for (int i = 0; i < n; ++i) {
            fields += "  f" + std::to_string(i) + ": int\n";
            values += " v" + std::to_string(i);
            actions += "  action A" + std::to_string(i) + " { method: GET path: /a }\n";
        }
        // Fields and actions repeat the first name, fields and enum values the last, so both the
        // oldest and the newest remembered name must be found.
        std::string src = "model M {\n" + fields + "  f0: int\n  f" + std::to_string(n - 1) + ": int\n}\n" +
                          "enum E {" + values + " v" + std::to_string(n - 1) + " }\n" + "module X {\n" + actions +
                          "  action A0 { method: GET path: /b }\n}\n";
        const int enumLine = n + 5, actionLine = 2 * n + 7;
        // The enum message comes first although the model stands above it in the text, as enums
        // are checked first.
        EXPECT_EQ(check(src),
                  (Strings{"user.zarn:" + std::to_string(enumLine) + ": enum \"E\": duplicate value \"v" +
                               std::to_string(n - 1) + "\"",
                           "user.zarn:" + std::to_string(n + 2) + ": model \"M\": duplicate field name \"f0\"",
                           "user.zarn:" + std::to_string(n + 3) + ": model \"M\": duplicate field name \"f" +
                               std::to_string(n - 1) + "\"",
                           "user.zarn:" + std::to_string(actionLine) + ": module \"X\": duplicate action name: \"A0\""}))
            << n;
    }
}

TEST(Validator, LocationPrefix) {
    // With a file the prefix is its base name and the line; without one, the word "line" and the
    // number.
    EXPECT_EQ(validator::loc("/a/b/user.zarn", 12), "user.zarn:12: ");
    EXPECT_EQ(validator::loc("", 3), "line 3: ");
    // A line below 1 means the position is unknown, and then even a known file gives no prefix.
    EXPECT_EQ(validator::loc("/a/user.zarn", 0), "");
    EXPECT_EQ(validator::loc("", -1), "");

    // A contract built in memory has no source file; one with no lines has no prefix.
    ast::AST a;
    ast::Model m;
    m.Name = "A";
    m.Line = 7;
    ast::Field f;
    f.Name = "x";
    f.Type = "Nope";
    f.Line = 8;
    m.Fields.push_back(f);
    a.Models.push_back(m);
    // Neither a line nor a file is set, so this message must start directly with its text.
    ast::Enum e;
    e.Name = "E";
    a.Enums.push_back(e);
    EXPECT_EQ(validator::Messages(validator::Validate(a)),
              (Strings{"enum \"E\" has no values", "line 8: model \"A\", field \"x\": undefined type \"Nope\""}));
}

// The allowed distance is at most half the length of the misspelled name, rounded down: Usr allows
// 1, Adress 3. One character allows 0, so u finds U, which differs only in case, but not v. Among
// candidates within the limit the smallest distance wins, and the earlier one on a tie, so Rol
// gives Rolz before Role. Longer names have a tighter bound as well, covered by the scaling tests.
TEST(Validator, Suggestions) {
    struct Case {
        const char* name;
        // The order of the candidates matters, since it settles ties. The result is the candidate
        // in its own spelling, so ROLE gives role; an empty want means nothing is near enough.
        Strings candidates;
        const char* want;
    } cases[] = {
        {"Usr", {"User"}, "User"},             // length 3 allows distance 1
        {"Adress", {"Address"}, "Address"},    // length 6 allows up to 3
        {"Adrs", {"Address"}, ""},             // distance 3 is more than 4/2
        {"abcd", {"abxy"}, "abxy"},            // distance 2 of 4 is allowed
        {"abcd", {"axyz"}, ""},                // distance 3 is not
        {"u", {"U"}, "U"},                     // one character: only a case variant
        {"u", {"v"}, ""},
        {"ROLE", {"Rolf", "role"}, "role"},    // a closer later candidate wins
        {"Rol", {"Rolz", "Role"}, "Rolz"},     // equal distance: the earlier one
        {"ÀÉÎ", {"xÀÉÎ", "àéî"}, "àéî"},   // case is ignored beyond ASCII too
        {"x", {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validator::findSuggestion(c.name, c.candidates), c.want) << c.name;
    }
}

// Counts insertions, deletions and substitutions, one each: kitten to sitting replaces k and e and
// appends g, which makes 3, and flaw to lawn drops f and appends n, which makes 2. Against an
// empty string the distance is the other's length. The letter é takes two bytes in UTF-8, so
// turning it into e costs one substitution and one deletion.
TEST(Validator, Levenshtein) {
    struct Case {
        const char* a;
        const char* b;
        std::size_t want;
    } cases[] = {
        {"", "", 0}, {"", "abc", 3}, {"abc", "", 3}, {"kitten", "sitting", 3},
        {"flaw", "lawn", 2}, {"same", "same", 0}, {"é", "e", 2},  // bytes, not characters
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validator::levenshtein(c.a, c.b), c.want) << c.a << " / " << c.b;
    }
}

}  // namespace
}  // namespace zarn
