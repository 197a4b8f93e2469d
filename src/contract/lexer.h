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
    std::string_view Value;
    std::int64_t Line;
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

private:
    friend class Lexer;
    std::vector<Token> list_;
    std::array<std::uint32_t, static_cast<std::size_t>(TokenType::TokenEOF) + 1> words_{};
    std::vector<std::unique_ptr<std::string>> repaired_;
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

private:
    // peek decodes the character at byte offset i; width gets its length.
    char32_t at(std::size_t i, std::size_t* width) const;
    // push appends a token for src_[from, to); invalid bytes read as U+FFFD.
    void push(Tokens& out, std::int64_t line, TokenType t, std::size_t from, std::size_t to) const;

    std::string_view src_;
    std::size_t pos_ = 0;  // byte offset
    std::int64_t line_ = 1;
};

}  // namespace zarn::lexer
