#include "contract/lexer.h"

#include <array>

#include "support/goquote.h"
#include "support/utf8.h"

namespace zarn::lexer {

using enum TokenType;

std::string_view String(TokenType t) {
    static constexpr std::array<std::string_view, 43> kNames = {
        "\"model\"", "\"module\"", "\"action\"", "\"input\"", "\"output\"", "\"middleware\"",
        "\"import\"", "\"enum\"", "\"description\"", "\"query\"", "\"default\"", "\"prefix\"",
        "\"method\"", "\"path\"", "\"GET\"", "\"POST\"", "\"PUT\"", "\"DELETE\"", "\"PATCH\"",
        "\"string\"", "\"int\"", "\"float\"", "\"bool\"", "\"date\"", "\"datetime\"", "\"uuid\"",
        "\"{\"", "\"}\"", "\":\"", "\"[\"", "\"]\"", "\"?\"", "\"@\"", "\"(\"", "\")\"",
        "\"<\"", "\">\"", "\",\"",
        "identifier", "path (e.g. /auth/login)", "string literal (e.g. \"models/auth.zarn\")",
        "number literal", "end of file",
    };
    auto i = static_cast<std::size_t>(t);
    if (i < kNames.size()) return kNames[i];
    return "unknown token";
}

namespace {

TokenType classifyWord(std::string_view w) {
    struct Keyword {
        std::string_view word;
        TokenType type;
    };
    static constexpr Keyword kKeywords[] = {
        {"model", TokenModel}, {"module", TokenModule}, {"action", TokenAction},
        {"input", TokenInput}, {"output", TokenOutput}, {"middleware", TokenMiddleware},
        {"import", TokenImport}, {"enum", TokenEnum}, {"description", TokenDescription},
        {"query", TokenQuery}, {"default", TokenDefault}, {"prefix", TokenPrefix},
        {"method", TokenMethod}, {"path", TokenPath}, {"GET", TokenGET}, {"POST", TokenPOST},
        {"PUT", TokenPUT}, {"DELETE", TokenDELETE}, {"PATCH", TokenPATCH},
        {"string", TokenString}, {"int", TokenInt}, {"float", TokenFloat}, {"bool", TokenBool},
        {"date", TokenDate}, {"datetime", TokenDatetime}, {"uuid", TokenUUID},
    };
    if (w.size() < 3 || w.size() > 11) return TokenIdent;
    for (const auto& k : kKeywords)
        if (k.word == w) return k.type;
    return TokenIdent;
}

TokenType punctuation(char32_t c) {
    switch (c) {
        case '{': return TokenLBrace;
        case '}': return TokenRBrace;
        case '[': return TokenLBracket;
        case ']': return TokenRBracket;
        case '(': return TokenLParen;
        case ')': return TokenRParen;
        case ':': return TokenColon;
        case '?': return TokenQuestion;
        case '@': return TokenAt;
        case '<': return TokenLAngle;
        case '>': return TokenRAngle;
        case ',': return TokenComma;
        default: return TokenEOF;  // not punctuation
    }
}

}  // namespace

Lexer::Lexer(std::string_view source) : input_(utf8::decode(source)) {}

Result<std::vector<Token>> Lexer::Tokenize() {
    std::vector<Token> tokens;
    tokens.reserve(input_.size() / 4 + 1);
    const std::size_t n = input_.size();
    const char32_t* in = input_.data();
    auto text = [&](std::size_t from, std::size_t to) { return utf8::encode(in + from, in + to); };

    while (pos_ < n) {
        char32_t c = in[pos_];
        if (c == '\n') {
            ++line_;
            ++pos_;
            continue;
        }
        if (c == '\r' || c == '\t' || c == ' ') {
            ++pos_;
            continue;
        }
        if (c == '/' && pos_ + 1 < n && in[pos_ + 1] == '/') {
            while (pos_ < n && in[pos_] != '\n') ++pos_;
            continue;
        }
        if (c == '"') {
            std::size_t start = ++pos_;
            while (pos_ < n && in[pos_] != '"' && in[pos_] != '\n') ++pos_;
            tokens.push_back({TokenStringLit, text(start, pos_), line_});
            if (pos_ < n && in[pos_] == '"') ++pos_;
            continue;
        }
        if (TokenType p = punctuation(c); p != TokenEOF) {
            std::string v;
            utf8::append(v, c);
            tokens.push_back({p, std::move(v), line_});
            ++pos_;
            continue;
        }
        if (c == '/') {
            std::size_t start = pos_;
            while (pos_ < n && !utf8::isSpace(in[pos_]) && in[pos_] != '{' && in[pos_] != '}') ++pos_;
            tokens.push_back({TokenPathLit, text(start, pos_), line_});
            continue;
        }
        if (utf8::isDecimalDigit(c) || (c == '-' && pos_ + 1 < n && utf8::isDecimalDigit(in[pos_ + 1]))) {
            std::size_t start = pos_;
            if (c == '-') ++pos_;
            while (pos_ < n && (utf8::isDecimalDigit(in[pos_]) || in[pos_] == '.')) ++pos_;
            tokens.push_back({TokenNumberLit, text(start, pos_), line_});
            continue;
        }
        if (utf8::isLetter(c) || c == '_') {
            std::size_t start = pos_;
            while (pos_ < n && (utf8::isLetter(in[pos_]) || utf8::isDecimalDigit(in[pos_]) || in[pos_] == '_')) ++pos_;
            std::string w = text(start, pos_);
            TokenType t = classifyWord(w);
            tokens.push_back({t, std::move(w), line_});
            continue;
        }
        return errorf("line {}: unexpected character {}", line_, quoteRune(c));
    }
    tokens.push_back({TokenEOF, "", line_});
    return tokens;
}

}  // namespace zarn::lexer
