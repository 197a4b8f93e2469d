// Text formats shared by every message and document: %q quoting of texts
// and characters, JSON string escaping and layout, and the contract's JSON
// form as `zarn ast` prints it.
#include <gtest/gtest.h>

#include <string>

#include "contract/ast.h"
#include "contract/lexer.h"
#include "contract/parser.h"
#include "support/goquote.h"
#include "support/jsonwriter.h"

namespace zarn {
namespace {

TEST(FormatQuote, Texts) {
    struct Case {
        // Held as std::string because one row contains a NUL byte; with its explicit length of 4,
        // the text does not end at that byte.
        std::string in;
        const char* want;
    } cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"it's", R"("it's")"},
        {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
        {std::string("\0\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
        {"Rôle ünïcode 日本", "\"Rôle ünïcode 日本\""},
        {"\xc2\xa0", R"("\u00a0")"},            // no-break space is not printable
        {"\xe2\x80\xa8", R"("\u2028")"},        // line separator
        {"\xc2\x85", R"("\u0085")"},            // C1 control
        {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},   // a real replacement character stays
        {"a\xff" "b", R"("a\xffb")"},          // an invalid byte is shown as a byte
        {"\xe2\x82", R"("\xe2\x82")"},          // truncated sequence: each byte
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // emoji is printable
        {"\xee\x80\x80", R"("\ue000")"},        // private use
        {"\xf3\xa0\x80\x81", R"("\U000e0001")"},  // language tag (format character)
    };
    // The wanted text labels a failure, since an input may hold control or invalid bytes.
    for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.want) << c.want;
}

// The quote rule is the reverse of the one for texts: inside single quotes, ' is escaped and " is
// not. The value 0x110000 lies one past the last code point, U+10FFFF, and prints the same as
// U+FFFD, so the two cannot be told apart in the output.
TEST(FormatQuote, Characters) {
    struct Case {
        char32_t in;
        const char* want;
    } cases[] = {
        {U'-', "'-'"},
        {U'#', "'#'"},
        {U'\'', R"('\'')"},
        {U'"', R"('"')"},
        {U'\\', R"('\\')"},
        {U'\0', R"('\x00')"},
        {U'\f', R"('\f')"},
        {0xA0, R"('\u00a0')"},
        {0xFFFD, "'\xef\xbf\xbd'"},
        {U'é', "'é'"},
        {0x110000, "'\xef\xbf\xbd'"},  // out of range: shown as the replacement character
    };
    for (const auto& c : cases) EXPECT_EQ(quoteRune(c.in), c.want) << c.want;
}

TEST(FormatJson, StringEscapes) {
    struct Case {
        std::string in;
        const char* want;
    } cases[] = {
        {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
        {"\"\\", R"("\"\\")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f/", "\"\x7f/\""},                      // DEL and slash are left alone
        {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
        {"\xc2\x80\xc2\x85\xc2\x9f\xc2\xa0", "\"\\u0080\\u0085\\u009f\xc2\xa0\""},  // C1 controls, not U+00A0
        {"caf\xc3\xa9 \xe2\x9c\x93", "\"caf\xc3\xa9 \xe2\x9c\x93\""},  // other characters as UTF-8
        {"a\xff" "b", R"("a\ufffdb")"},               // invalid UTF-8
        {"\xe2\x80", R"("\ufffd\ufffd")"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that each row starts from an empty string.
        std::string out;
        json::appendString(out, c.in);
        EXPECT_EQ(out, c.want) << c.want;
    }
}

// Nesting adds two spaces per level, empty containers close on the line they open, and no newline
// follows the last brace. The field "k" sits in an object in an array in the outer object, three
// levels deep, hence six spaces.
TEST(FormatJson, Layout) {
    json::Writer w;
    w.beginObject();
    // The value is a string literal, which C++ converts to bool more readily than to a string
    // class. The expected "x" shows that it is written as text and not as true.
    w.field("s", "x");
    w.key("empty");
    // A key takes the next value written, and that may be a whole object or array opened here.
    w.beginObject();
    w.endObject();
    w.key("none");
    w.beginArray();
    w.endArray();
    w.key("list");
    w.beginArray();
    // Array elements are written without a key; the writer places the commas and line breaks
    // between them.
    w.integer(-1);
    w.boolean(true);
    w.null();
    w.beginObject();
    w.field("k", false);
    w.endObject();
    w.endArray();
    w.endObject();
    EXPECT_EQ(w.take(),
              "{\n"
              "  \"s\": \"x\",\n"
              "  \"empty\": {},\n"
              "  \"none\": [],\n"
              "  \"list\": [\n"
              "    -1,\n"
              "    true,\n"
              "    null,\n"
              "    {\n"
              "      \"k\": false\n"
              "    }\n"
              "  ]\n"
              "}");
}

// Runs the lexer and then the parser on the source. The checks are EXPECT because ASSERT returns
// without a value, which does not compile in a function that returns an AST. After a parse error
// the caller gets an empty AST, so its own comparison still runs.
ast::AST parse(const std::string& src) {
    auto toks = lexer::Lexer(src).Tokenize();
    EXPECT_TRUE(toks.ok());
    auto a = parser::Parser(std::move(toks).value()).Parse();
    EXPECT_TRUE(a.ok()) << (a.ok() ? "" : a.error().message());
    return a.ok() ? a.value() : ast::AST{};
}

// The output order is models, modules, enums, although the source declares the enum first. Flags
// that are false are left out, while an action's input and middleware are printed even when empty,
// as "" and []. The field "tags?: string[]" splits into type "string", optional and isArray.
TEST(FormatAstJson, WorkedExample) {
    auto a = parse(
        "enum Role { admin user }\n"
        "model User {\n"
        "  id: uuid\n"
        "  tags?: string[]\n"
        "  role: Role @default(user)\n"
        "}\n"
        "module Users {\n"
        "  prefix: /users\n"
        "  action GetUser { method: GET path: /:id output: User }\n"
        "}\n");
    // The comparison is exact text, so a change in key order, indentation or omitted keys fails
    // here.
    EXPECT_EQ(ast::toJSON(a), R"({
  "astVersion": "1.0.0",
  "models": [
    {
      "name": "User",
      "fields": [
        {
          "name": "id",
          "type": "uuid"
        },
        {
          "name": "tags",
          "type": "string",
          "optional": true,
          "isArray": true
        },
        {
          "name": "role",
          "type": "Role",
          "default": "user"
        }
      ]
    }
  ],
  "modules": [
    {
      "name": "Users",
      "prefix": "/users",
      "actions": [
        {
          "name": "GetUser",
          "method": "GET",
          "path": "/:id",
          "input": "",
          "output": "User",
          "middleware": []
        }
      ]
    }
  ],
  "enums": [
    {
      "name": "Role",
      "values": [
        "admin",
        "user"
      ]
    }
  ]
})");
}

TEST(FormatAstJson, EmptyListsOmissionsAndEscapes) {
    // With no declarations, models and modules print as null rather than [], and the enums key
    // disappears altogether.
    EXPECT_EQ(ast::toJSON(parse("")), "{\n  \"astVersion\": \"1.0.0\",\n  \"models\": null,\n  \"modules\": null\n}");

    // Empty extends Base before Base is declared, so parsing does not depend on declaration order.
    // Module N has neither prefix nor actions, and the action lists its query before its output,
    // unlike the JSON.
    auto a = parse(
        "model Empty extends Base {\n"
        "  description: \"<b> & co\"\n"
        "}\n"
        "model Base {\n"
        "  meta: Map<string, int>[]\n"
        "  score: float @default(1.5)\n"
        "  name: string @default(\"anon\")\n"
        "}\n"
        "module M {\n"
        "  description: \"d\"\n"
        "  action A { description: \"x\" method: POST path: /a input: Base query: Q output: Base[]"
        " middleware: auth middleware: log }\n"
        "}\n"
        "module N { }\n"
        "enum E { description: \"e\" }\n");
    // Defaults are kept as source text: 1.5 prints as the string "1.5", and "anon" keeps its own
    // quotes, while descriptions lose theirs. For the map only the value type is printed, and the
    // trailing [] sets isArray beside isMap. Repeated middleware entries collect into one list in
    // source order.
    EXPECT_EQ(ast::toJSON(a), R"({
  "astVersion": "1.0.0",
  "models": [
    {
      "name": "Empty",
      "description": "\u003cb\u003e \u0026 co",
      "extends": "Base",
      "fields": null
    },
    {
      "name": "Base",
      "fields": [
        {
          "name": "meta",
          "type": "Map",
          "isArray": true,
          "isMap": true,
          "mapValueType": "int"
        },
        {
          "name": "score",
          "type": "float",
          "default": "1.5"
        },
        {
          "name": "name",
          "type": "string",
          "default": "\"anon\""
        }
      ]
    }
  ],
  "modules": [
    {
      "name": "M",
      "description": "d",
      "actions": [
        {
          "name": "A",
          "description": "x",
          "method": "POST",
          "path": "/a",
          "input": "Base",
          "output": "Base",
          "outputArray": true,
          "query": "Q",
          "middleware": [
            "auth",
            "log"
          ]
        }
      ]
    },
    {
      "name": "N",
      "actions": null
    }
  ],
  "enums": [
    {
      "name": "E",
      "description": "e",
      "values": null
    }
  ]
})");
}

}  // namespace
}  // namespace zarn
