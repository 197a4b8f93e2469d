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
    for (const auto& k : kKeywords) {
        // Cheap rejections first: most words are identifiers.
        if (k.word.size() != w.size() || k.word[0] != w[0]) continue;
        if (k.word == w) return k.type;
    }
    return TokenIdent;
}

// Byte classes for the ASCII fast paths.
constexpr bool isAsciiWord(unsigned char b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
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

char32_t Lexer::at(std::size_t i, std::size_t* width) const {
    auto b = static_cast<unsigned char>(src_[i]);
    if (b < 0x80) {
        *width = 1;
        return b;
    }
    return utf8::decodeOne(src_, i, width);
}

std::string Lexer::text(std::size_t from, std::size_t to) const {
    std::string_view raw = src_.substr(from, to - from);
    bool clean = true;
    for (std::size_t i = 0; i < raw.size();) {
        if (static_cast<unsigned char>(raw[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t w;
        char32_t c = utf8::decodeOne(raw, i, &w);
        if (c == utf8::kReplacement && w == 1) {
            clean = false;
            break;
        }
        i += w;
    }
    if (clean) return std::string(raw);
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        std::size_t w;
        utf8::append(out, utf8::decodeOne(raw, i, &w));
        i += w;
    }
    return out;
}

Result<std::vector<Token>> Lexer::Tokenize() {
    std::vector<Token> tokens;
    tokens.reserve(src_.size() / 6 + 1);
    const std::size_t n = src_.size();
    std::size_t w = 1;

    while (pos_ < n) {
        char32_t c = at(pos_, &w);
        if (c == '\n') {
            ++line_;
            ++pos_;
            continue;
        }
        if (c == '\r' || c == '\t' || c == ' ') {
            ++pos_;
            continue;
        }
        if (c == '/' && pos_ + 1 < n && src_[pos_ + 1] == '/') {
            std::size_t nl = src_.find('\n', pos_);
            pos_ = nl == std::string_view::npos ? n : nl;
            continue;
        }
        if (c == '"') {
            std::size_t start = ++pos_;
            while (pos_ < n && src_[pos_] != '"' && src_[pos_] != '\n') ++pos_;
            tokens.push_back({TokenStringLit, text(start, pos_), line_});
            if (pos_ < n && src_[pos_] == '"') ++pos_;
            continue;
        }
        if (TokenType p = punctuation(c); p != TokenEOF) {
            tokens.push_back({p, std::string(1, static_cast<char>(c)), line_});
            ++pos_;
            continue;
        }
        if (c == '/') {
            std::size_t start = pos_;
            for (;;) {
                if (pos_ >= n) break;
                char32_t d = at(pos_, &w);
                if (utf8::isSpace(d) || d == '{' || d == '}') break;
                pos_ += w;
            }
            tokens.push_back({TokenPathLit, text(start, pos_), line_});
            continue;
        }
        std::size_t w2 = 1;
        if (utf8::isDecimalDigit(c) ||
            (c == '-' && pos_ + 1 < n && utf8::isDecimalDigit(at(pos_ + 1, &w2)))) {
            std::size_t start = pos_;
            pos_ += w;
            for (;;) {
                if (pos_ >= n) break;
                char32_t d = at(pos_, &w);
                if (!utf8::isDecimalDigit(d) && d != '.') break;
                pos_ += w;
            }
            tokens.push_back({TokenNumberLit, text(start, pos_), line_});
            continue;
        }
        if (utf8::isLetter(c) || c == '_') {
            std::size_t start = pos_;
            pos_ += w;
            bool ascii = c < 0x80;
            for (;;) {
                if (pos_ >= n) break;
                auto b = static_cast<unsigned char>(src_[pos_]);
                if (b < 0x80) {
                    if (!isAsciiWord(b)) break;
                    ++pos_;
                    continue;
                }
                ascii = false;
                char32_t d = at(pos_, &w);
                if (!utf8::isLetter(d) && !utf8::isDecimalDigit(d) && d != '_') break;
                pos_ += w;
            }
            std::string word = ascii ? std::string(src_.substr(start, pos_ - start)) : text(start, pos_);
            TokenType t = classifyWord(word);
            tokens.push_back({t, std::move(word), line_});
            continue;
        }
        return errorf("line {}: unexpected character {}", line_, quoteRune(c));
    }
    tokens.push_back({TokenEOF, "", line_});
    return tokens;
}

}  // namespace zarn::lexer
