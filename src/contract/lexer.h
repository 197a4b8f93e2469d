// The lexer turns one contract file into a flat token list.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace zarn::lexer {

enum class TokenType : int {
    TokenModel, TokenModule, TokenAction, TokenInput, TokenOutput, TokenMiddleware,
    TokenImport, TokenEnum, TokenDescription, TokenQuery, TokenDefault, TokenPrefix,
    TokenMethod, TokenPath, TokenGET, TokenPOST, TokenPUT, TokenDELETE, TokenPATCH,
    TokenString, TokenInt, TokenFloat, TokenBool, TokenDate, TokenDatetime, TokenUUID,
    TokenLBrace, TokenRBrace, TokenColon, TokenLBracket, TokenRBracket, TokenQuestion,
    TokenAt, TokenLParen, TokenRParen, TokenLAngle, TokenRAngle, TokenComma,
    TokenIdent, TokenPathLit, TokenStringLit, TokenNumberLit, TokenEOF,
};

// String gives the text the parser puts into its "expected %s" messages.
std::string_view String(TokenType t);

// True for the seven scalar type keywords.
inline bool isScalarKeyword(TokenType t) {
    return t >= TokenType::TokenString && t <= TokenType::TokenUUID;
}

// A token's text is a view into the source, which must outlive the tokens,
// or, for text repaired from invalid UTF-8 (each bad byte reads as U+FFFD),
// into a string the token list keeps. Tokens are plain values, cheap to copy.
struct Token {
    TokenType Type;
    // At is the byte offset of a token whose Value is not a view of the
    // source (a repaired text, the end of file); it fills the padding after
    // Type, so a token stays 32 bytes. Tokens::Offset gives any token's.
    std::uint32_t At = 0;
    std::string_view Value;
    std::int64_t Line = 0;
};

// Tokens is one file's token list, ending with TokenEOF. It owns the few
// repaired texts its tokens may view, so moving it keeps every view valid.
class Tokens {
public:
    using const_iterator = std::vector<Token>::const_iterator;

    const_iterator begin() const { return list_.begin(); }
    const_iterator end() const { return list_.end(); }
    std::size_t size() const { return list_.size(); }
    bool empty() const { return list_.empty(); }
    const Token& operator[](std::size_t i) const { return list_[i]; }
    const Token& back() const { return list_.back(); }
    const Token* data() const { return list_.data(); }
    // words tells how many word tokens (keywords, identifiers) are of a
    // kind, so a parser can size its lists before filling them.
    std::size_t words(TokenType t) const { return words_[static_cast<std::size_t>(t)]; }
    // Offset and End give where a token of this list is in the source:
    // [Offset, End) is its text as written, a string literal's quotes
    // included.
    std::size_t Offset(const Token& t) const;
    std::size_t End(const Token& t) const;

private:
    friend class Lexer;
    bool inSource(const Token& t) const;
    std::string_view source_;
    std::vector<Token> list_;
    std::array<std::uint32_t, static_cast<std::size_t>(TokenType::TokenEOF) + 1> words_{};
    std::vector<std::unique_ptr<std::string>> repaired_;
};

// Comment is a "//" comment the lexer met, kept when it is asked to keep
// trivia. Before is the index of the token the comment precedes.
struct Comment {
    std::uint32_t Offset;  // of the first "/"
    std::string_view Text;  // from "//" to the end of the line, "\r" dropped
    std::int64_t Line;
    std::size_t Before;
};

// SyntaxError is where lexing or parsing stopped: the line, the byte offset
// in the source, and the message without its "line N: " part.
struct SyntaxError {
    std::int64_t Line = 0;
    std::size_t Offset = 0;
    std::string Message;
};

class Lexer {
public:
    // The text is read as UTF-8; invalid bytes read as U+FFFD. The source
    // must outlive the lexer and the tokens.
    explicit Lexer(std::string_view source) : src_(source) {}
    Result<Tokens> Tokenize();
    // Tokenize into a list that is emptied first, so that one list (and
    // its memory) serves file after file.
    Status Tokenize(Tokens& into);
    // KeepComments records every comment into the list given (emptied
    // first) on the next Tokenize; without it comments cost nothing.
    void KeepComments(std::vector<Comment>* into) { comments_ = into; }
    // Where the last failed Tokenize stopped.
    SyntaxError Failure() const;

private:
    // peek decodes the character at byte offset i; width gets its length.
    char32_t at(std::size_t i, std::size_t* width) const;
    // push appends a token for src_[from, to); invalid bytes read as U+FFFD.
    void push(Tokens& out, std::int64_t line, TokenType t, std::size_t from, std::size_t to) const;

    std::string_view src_;
    std::size_t pos_ = 0;  // byte offset
    std::int64_t line_ = 1;
    std::vector<Comment>* comments_ = nullptr;
    std::string failure_;
};

static_assert(sizeof(Token) == 32, "a token stays four words");

}  // namespace zarn::lexer
