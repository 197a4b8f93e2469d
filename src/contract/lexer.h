// The lexer turns one contract file into a flat token list.
#pragma once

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

// A token's text is a view into the source, which must outlive the tokens.
// Text with invalid UTF-8 is repaired (each bad byte reads as U+FFFD) into
// a string the token shares, so only such rare tokens own memory.
struct Token {
    TokenType Type;
    std::string_view Value;
    std::int64_t Line;
    std::shared_ptr<const std::string> Repaired;  // backs Value when set
};

class Lexer {
public:
    // The text is read as UTF-8; invalid bytes read as U+FFFD. The source
    // must outlive the lexer and the tokens.
    explicit Lexer(std::string_view source) : src_(source) {}
    Result<std::vector<Token>> Tokenize();

private:
    // peek decodes the character at byte offset i; width gets its length.
    char32_t at(std::size_t i, std::size_t* width) const;
    // push appends a token for src_[from, to); invalid bytes read as U+FFFD.
    void push(std::vector<Token>& out, TokenType t, std::size_t from, std::size_t to) const;

    std::string_view src_;
    std::size_t pos_ = 0;  // byte offset
    std::int64_t line_ = 1;
};

}  // namespace zarn::lexer
