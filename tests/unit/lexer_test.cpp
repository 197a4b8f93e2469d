// The lexer: token streams for the tricky corners of the contract language
// (comments, unterminated strings, paths, numbers, Unicode words) and the
// exact wording of its one error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/lexer.h"

namespace zarn {
namespace {

using lexer::TokenType;
using enum lexer::TokenType;

// One expected token. The defaulted comparison covers kind, text and line together, so a right
// token on the wrong line still fails.
struct Tok {
    TokenType type;
    std::string value;
    std::int64_t line;
    bool operator==(const Tok&) const = default;
};

// Lets gtest print readable tokens when two lists differ. It stands in the same namespace as Tok,
// because gtest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
    return os << "{" << static_cast<int>(t.type) << " " << lexer::String(t.type) << " \"" << t.value << "\" @"
              << t.line << "}";
}

// Runs the lexer and copies each token's text into an owned string, so the returned list depends
// neither on src nor on the lexer's own list. A lexing error is recorded as a failure and yields
// an empty list; EXPECT is used because gtest's ASSERT macros can't return from a function with a
// result.
std::vector<Tok> lex(const std::string& src) {
    auto r = lexer::Lexer(src).Tokenize();
    EXPECT_TRUE(r.ok()) << src << ": " << (r.ok() ? "" : r.error().message());
    std::vector<Tok> out;
    if (!r.ok()) return out;
    for (const auto& t : *r) out.push_back({t.Type, std::string(t.Value), t.Line});
    return out;
}

TEST(Lexer, TokenStreams) {
    struct Case {
        const char* name;
        // A path runs until white space or a brace, so // inside it belongs to it, while // after
        // a space starts a comment. A number takes as many dots as it finds, and a minus is part
        // of it only when a digit follows, Latin or not.
        std::string src;
        // Invalid bytes in strings and paths are expected as EF BF BD, the UTF-8 form of the
        // replacement character. The literals are cut in two after such bytes because a hex escape
        // takes every hex digit that follows: \xffb would be read as one escape.
        std::vector<Tok> want;
    } cases[] = {
        {"empty file", "", {{TokenEOF, "", 1}}},
        {"no final newline", "model", {{TokenModel, "model", 1}, {TokenEOF, "", 1}}},
        {"three newlines", "\n\n\n", {{TokenEOF, "", 4}}},
        {"comment only", "// just a note\n// another", {{TokenEOF, "", 2}}},
        {"slashes inside a string",
         "description: \"a//b\"",
         {{TokenDescription, "description", 1}, {TokenColon, ":", 1}, {TokenStringLit, "a//b", 1}, {TokenEOF, "", 1}}},
        {"comment after a path",
         "/x // note\nmodel",
         {{TokenPathLit, "/x", 1}, {TokenModel, "model", 2}, {TokenEOF, "", 2}}},
        {"double slash inside a path", "/x//y", {{TokenPathLit, "/x//y", 1}, {TokenEOF, "", 1}}},
        {"lone slash", "/ {", {{TokenPathLit, "/", 1}, {TokenLBrace, "{", 1}, {TokenEOF, "", 1}}},
        {"string ends at line feed",
         "\"abc\nmodel",
         {{TokenStringLit, "abc", 1}, {TokenModel, "model", 2}, {TokenEOF, "", 2}}},
        {"string ends at end of input", "\"abc", {{TokenStringLit, "abc", 1}, {TokenEOF, "", 1}}},
        {"backslash is no escape",
         "\"a\\\"b\"",
         {{TokenStringLit, "a\\", 1}, {TokenIdent, "b", 1}, {TokenStringLit, "", 1}, {TokenEOF, "", 1}}},
        {"negative default",
         "@default(-5)",
         {{TokenAt, "@", 1},
          {TokenDefault, "default", 1},
          {TokenLParen, "(", 1},
          {TokenNumberLit, "-5", 1},
          {TokenRParen, ")", 1},
          {TokenEOF, "", 1}}},
        {"number with several dots", "1.5.7", {{TokenNumberLit, "1.5.7", 1}, {TokenEOF, "", 1}}},
        {"path with parameter then brace",
         "path: /users/:id {",
         {{TokenPath, "path", 1}, {TokenColon, ":", 1}, {TokenPathLit, "/users/:id", 1}, {TokenLBrace, "{", 1},
          {TokenEOF, "", 1}}},
        {"brace glued to path",
         "path: /users/:id{",
         {{TokenPath, "path", 1}, {TokenColon, ":", 1}, {TokenPathLit, "/users/:id", 1}, {TokenLBrace, "{", 1},
          {TokenEOF, "", 1}}},
        {"wildcard import",
         "import @models/*",
         {{TokenImport, "import", 1}, {TokenAt, "@", 1}, {TokenIdent, "models", 1}, {TokenPathLit, "/*", 1},
          {TokenEOF, "", 1}}},
        {"keywords are case-sensitive",
         "GET Get extends Map List true Model String",
         {{TokenGET, "GET", 1}, {TokenIdent, "Get", 1}, {TokenIdent, "extends", 1}, {TokenIdent, "Map", 1},
          {TokenIdent, "List", 1}, {TokenIdent, "true", 1}, {TokenIdent, "Model", 1}, {TokenIdent, "String", 1},
          {TokenEOF, "", 1}}},
        {"unicode words",
         "Rôle _x1 ǅx x٣",
         {{TokenIdent, "Rôle", 1}, {TokenIdent, "_x1", 1}, {TokenIdent, "ǅx", 1}, {TokenIdent, "x٣", 1},
          {TokenEOF, "", 1}}},
        {"non-latin digits start a number", "١٢", {{TokenNumberLit, "١٢", 1}, {TokenEOF, "", 1}}},
        {"minus before a non-latin digit", "-١", {{TokenNumberLit, "-١", 1}, {TokenEOF, "", 1}}},
        {"invalid byte inside a string",
         "\"a\xff" "b\"",
         {{TokenStringLit, "a\xef\xbf\xbd" "b", 1}, {TokenEOF, "", 1}}},
        {"invalid byte inside a path", "/a\xff", {{TokenPathLit, "/a\xef\xbf\xbd", 1}, {TokenEOF, "", 1}}},
        {"tab and carriage return are skipped",
         "\tmodel\r\nenum",
         {{TokenModel, "model", 1}, {TokenEnum, "enum", 2}, {TokenEOF, "", 2}}},
        {"punctuation",
         "{}[]():?@<>,",
         {{TokenLBrace, "{", 1}, {TokenRBrace, "}", 1}, {TokenLBracket, "[", 1}, {TokenRBracket, "]", 1},
          {TokenLParen, "(", 1}, {TokenRParen, ")", 1}, {TokenColon, ":", 1}, {TokenQuestion, "?", 1},
          {TokenAt, "@", 1}, {TokenLAngle, "<", 1}, {TokenRAngle, ">", 1}, {TokenComma, ",", 1},
          {TokenEOF, "", 1}}},
        {"map type",
         "m: Map<string, int>[]",
         {{TokenIdent, "m", 1}, {TokenColon, ":", 1}, {TokenIdent, "Map", 1}, {TokenLAngle, "<", 1},
          {TokenString, "string", 1}, {TokenComma, ",", 1}, {TokenInt, "int", 1}, {TokenRAngle, ">", 1},
          {TokenLBracket, "[", 1}, {TokenRBracket, "]", 1}, {TokenEOF, "", 1}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lex(c.src), c.want) << c.name;
    }
}

TEST(Lexer, EveryKeywordHasItsOwnKind) {
    // The order is part of the test: a word's position must equal the number of its token kind, 0
    // for model up to 25 for uuid. A keyword added to the enum has to be added here at the same
    // place, and the counts 26 and 27 below must follow.
    const char* words[] = {"model", "module", "action", "input", "output", "middleware", "import",
                           "enum", "description", "query", "default", "prefix", "method", "path",
                           "GET", "POST", "PUT", "DELETE", "PATCH", "string", "int", "float",
                           "bool", "date", "datetime", "uuid"};
    std::string src;
    for (const char* w : words) src += std::string(w) + "\n";
    auto toks = lex(src);
    // Fatal on purpose, since the loop and the last check index into the list.
    ASSERT_EQ(toks.size(), 27u);
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(static_cast<int>(toks[i].type), i) << words[i];
        EXPECT_EQ(toks[i].value, words[i]);
        EXPECT_EQ(toks[i].line, i + 1);
    }
    EXPECT_EQ(toks[26], (Tok{TokenEOF, "", 27}));
}

TEST(Lexer, UnexpectedCharacter) {
    struct Case {
        // A std::string rather than a C string, because one source holds a zero byte in its
        // middle; the explicit length 3 keeps the b after it.
        std::string src;
        const char* want;
    } cases[] = {
        {"-x", "line 1: unexpected character '-'"},
        {"model -", "line 1: unexpected character '-'"},
        {".5", "line 1: unexpected character '.'"},
        {"model\n\n  #", "line 3: unexpected character '#'"},
        {"model\f", "line 1: unexpected character '\\f'"},
        {"\v", "line 1: unexpected character '\\v'"},
        {std::string("a\0b", 3), "line 1: unexpected character '\\x00'"},
        {"'", "line 1: unexpected character '\\''"},
        {"\"ok\" ;", "line 1: unexpected character ';'"},
        {"\xff", "line 1: unexpected character '\xef\xbf\xbd'"},  // replacement character, printed as itself
        {"\xc2\xa0", "line 1: unexpected character '\\u00a0'"},   // no-break space is not skipped
        {"/a\xc2\xa0", "line 1: unexpected character '\\u00a0'"},  // ... and ends a path
        {"²", "line 1: unexpected character '²'"},                 // Latin-1 superscript is no digit
    };
    for (const auto& c : cases) {
        auto r = lexer::Lexer(c.src).Tokenize();
        ASSERT_FALSE(r.ok()) << c.src;
        EXPECT_EQ(r.error().message(), c.want) << c.src;
    }
}

// A list filled again holds only the new file's tokens and counts, and
// text repaired from invalid UTF-8 stays readable when the list moves.
TEST(Lexer, ReusedListAndRepairedText) {
    // One list is filled twice. After the first run it counts two model words and one enum; if the
    // second run added to it instead of starting over, the model count below would stay at 2 and
    // the old tokens would come first.
    lexer::Tokens list;
    ASSERT_TRUE(lexer::Lexer("model A { }\nmodel B { }\nenum C { x }").Tokenize(list).ok());
    EXPECT_EQ(list.words(TokenModel), 2u);
    EXPECT_EQ(list.words(TokenEnum), 1u);

    // The bytes FE and FF can't occur in valid UTF-8, so the repaired texts differ from the source
    // and can't be views into it. The missing closing brace doesn't matter here, as the lexer
    // doesn't match braces.
    std::string src = "module M { x: \"a\xfe\" /p\xff";
    ASSERT_TRUE(lexer::Lexer(src).Tokenize(list).ok());
    EXPECT_EQ(list.words(TokenModel), 0u);
    EXPECT_EQ(list.words(TokenModule), 1u);
    // The tokens are read only from the new owner, after the move, so a text still tied to the old
    // list object would show up as a wrong value.
    lexer::Tokens moved = std::move(list);
    std::vector<Tok> got;
    for (const auto& t : moved) got.push_back({t.Type, std::string(t.Value), t.Line});
    EXPECT_EQ(got, (std::vector<Tok>{{TokenModule, "module", 1},
                                     {TokenIdent, "M", 1},
                                     {TokenLBrace, "{", 1},
                                     {TokenIdent, "x", 1},
                                     {TokenColon, ":", 1},
                                     {TokenStringLit, "a\xef\xbf\xbd", 1},
                                     {TokenPathLit, "/p\xef\xbf\xbd", 1},
                                     {TokenEOF, "", 1}}));
}

// Keywords and punctuation are shown in quotes, as typed; kinds with varying text get a
// description, some with an example. These words end up in parser messages such as: expected
// identifier, got "{".
TEST(Lexer, KindNames) {
    struct Case {
        TokenType t;
        const char* want;
    } cases[] = {
        {TokenModel, "\"model\""},
        {TokenUUID, "\"uuid\""},
        {TokenLBrace, "\"{\""},
        {TokenComma, "\",\""},
        {TokenIdent, "identifier"},
        {TokenPathLit, "path (e.g. /auth/login)"},
        {TokenStringLit, "string literal (e.g. \"models/auth.zarn\")"},
        {TokenNumberLit, "number literal"},
        {TokenEOF, "end of file"},
        {static_cast<TokenType>(43), "unknown token"},
        {static_cast<TokenType>(-1), "unknown token"},
    };
    // Numbers that belong to no kind must give "unknown token" instead of reading past a table.
    // The tests here use 26 keywords, 12 punctuation marks and 5 other kinds, 43 in all, so 43 is
    // the first number past them when they are numbered from 0 without gaps; a new kind would need
    // a higher number in that row.
    for (const auto& c : cases) EXPECT_EQ(lexer::String(c.t), c.want) << static_cast<int>(c.t);
}

}  // namespace
}  // namespace zarn
