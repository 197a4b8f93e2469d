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

// classifyWord tells keywords from identifiers by length and first letter,
// so an identifier costs a switch and at most two comparisons.
TokenType classifyWord(std::string_view w) {
    auto is = [&](std::string_view k, TokenType t) { return w == k ? t : TokenIdent; };
    switch (w.size()) {
        case 3:
            switch (w[0]) {
                case 'G': return is("GET", TokenGET);
                case 'P': return is("PUT", TokenPUT);
                case 'i': return is("int", TokenInt);
                default: return TokenIdent;
            }
        case 4:
            switch (w[0]) {
                case 'e': return is("enum", TokenEnum);
                case 'p': return is("path", TokenPath);
                case 'P': return is("POST", TokenPOST);
                case 'b': return is("bool", TokenBool);
                case 'd': return is("date", TokenDate);
                case 'u': return is("uuid", TokenUUID);
                default: return TokenIdent;
            }
        case 5:
            switch (w[0]) {
                case 'm': return is("model", TokenModel);
                case 'i': return is("input", TokenInput);
                case 'q': return is("query", TokenQuery);
                case 'P': return is("PATCH", TokenPATCH);
                case 'f': return is("float", TokenFloat);
                default: return TokenIdent;
            }
        case 6:
            switch (w[0]) {
                case 'm': return w == "module" ? TokenModule : is("method", TokenMethod);
                case 'a': return is("action", TokenAction);
                case 'o': return is("output", TokenOutput);
                case 'i': return is("import", TokenImport);
                case 'p': return is("prefix", TokenPrefix);
                case 'D': return is("DELETE", TokenDELETE);
                case 's': return is("string", TokenString);
                default: return TokenIdent;
            }
        case 7: return is("default", TokenDefault);
        case 8: return is("datetime", TokenDatetime);
        case 10: return is("middleware", TokenMiddleware);
        case 11: return is("description", TokenDescription);
        default: return TokenIdent;
    }
}

constexpr TokenType punctuation(char32_t c) {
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


// How a byte starts the next piece of ASCII text; anything else (other
// ASCII, and every byte from 0x80) takes the general, decoding path.
enum class Lead : unsigned char { Other, Blank, Newline, Quote, Word, Punct };

constexpr std::array<Lead, 256> kLead = [] {
    std::array<Lead, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[c] = Lead::Word;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = Lead::Word;
    t['_'] = Lead::Word;
    t[' '] = t['\t'] = t['\r'] = Lead::Blank;
    t['\n'] = Lead::Newline;
    t['"'] = Lead::Quote;
    for (int c = 0; c < 0x80; ++c)
        if (punctuation(static_cast<char32_t>(c)) != TokenEOF) t[c] = Lead::Punct;
    return t;
}();

// Bytes that continue an ASCII word.
constexpr std::array<bool, 256> kWordByte = [] {
    std::array<bool, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    t['_'] = true;
    return t;
}();

constexpr bool isAsciiWord(unsigned char b) { return kWordByte[b]; }

}  // namespace

char32_t Lexer::at(std::size_t i, std::size_t* width) const {
    auto b = static_cast<unsigned char>(src_[i]);
    if (b < 0x80) {
        *width = 1;
        return b;
    }
    return utf8::decodeOne(src_, i, width);
}

void Lexer::push(Tokens& out, TokenType t, std::size_t from, std::size_t to) const {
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
    if (clean) {
        out.list_.push_back({t, raw, line_});
        return;
    }
    auto fixed = std::make_unique<std::string>();
    for (std::size_t i = 0; i < raw.size();) {
        std::size_t w;
        utf8::append(*fixed, utf8::decodeOne(raw, i, &w));
        i += w;
    }
    out.list_.push_back({t, std::string_view(*fixed), line_});
    out.repaired_.push_back(std::move(fixed));
}

Result<Tokens> Lexer::Tokenize() {
    Tokens out;
    if (auto st = Tokenize(out); !st.ok()) return st.error();
    return out;
}

Status Lexer::Tokenize(Tokens& out) {
    out.list_.clear();
    out.repaired_.clear();
    out.words_ = {};
    std::vector<Token>& tokens = out.list_;
    tokens.reserve(src_.size() / 6 + 1);
    const std::size_t n = src_.size();
    const char* const s = src_.data();
    std::size_t w = 1;

    while (pos_ < n) {
        // ASCII letters and blanks are most of a contract: handle them
        // before decoding anything.
        auto b = static_cast<unsigned char>(s[pos_]);
        switch (kLead[b]) {
            case Lead::Blank:
                do ++pos_;
                while (pos_ < n && kLead[static_cast<unsigned char>(s[pos_])] == Lead::Blank);
                continue;
            case Lead::Newline:
                ++line_;
                ++pos_;
                continue;
            case Lead::Quote: {
                std::size_t start = ++pos_;
                bool ascii = true;
                while (pos_ < n && s[pos_] != '"' && s[pos_] != '\n') {
                    ascii &= static_cast<unsigned char>(s[pos_]) < 0x80;
                    ++pos_;
                }
                if (ascii)
                    tokens.push_back({TokenStringLit, src_.substr(start, pos_ - start), line_});
                else
                    push(out, TokenStringLit, start, pos_);
                if (pos_ < n && s[pos_] == '"') ++pos_;  // a newline is left for the next round
                continue;
            }
            case Lead::Punct:
                tokens.push_back({punctuation(b), src_.substr(pos_, 1), line_});
                ++pos_;
                continue;
            case Lead::Word: {
                std::size_t start = pos_;
                std::size_t i = pos_ + 1;
                while (i < n && isAsciiWord(static_cast<unsigned char>(s[i]))) ++i;
                if (i >= n || static_cast<unsigned char>(s[i]) < 0x80) {
                    pos_ = i;
                    std::string_view word(s + start, i - start);
                    TokenType kind = classifyWord(word);
                    ++out.words_[static_cast<std::size_t>(kind)];
                    tokens.push_back({kind, word, line_});
                    continue;
                }
                break;  // a word that goes on beyond ASCII: the general path below
            }
            case Lead::Other:
                break;
        }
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
        if (TokenType p = punctuation(c); p != TokenEOF) {
            tokens.push_back({p, src_.substr(pos_, 1), line_});
            ++pos_;
            continue;
        }
        if (c == '/') {
            std::size_t start = pos_;
            for (;;) {
                if (pos_ >= n) break;
                auto pb = static_cast<unsigned char>(src_[pos_]);
                if (pb < 0x80) {  // ASCII white space is 9-13 and 32
                    if (pb == ' ' || (pb >= 9 && pb <= 13) || pb == '{' || pb == '}') break;
                    ++pos_;
                    continue;
                }
                char32_t d = at(pos_, &w);
                if (utf8::isSpace(d)) break;
                pos_ += w;
            }
            push(out, TokenPathLit, start, pos_);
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
            push(out, TokenNumberLit, start, pos_);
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
            if (ascii) {
                std::string_view word = src_.substr(start, pos_ - start);
                tokens.push_back({classifyWord(word), word, line_});
            } else {
                push(out, TokenIdent, start, pos_);
                tokens.back().Type = classifyWord(tokens.back().Value);
            }
            ++out.words_[static_cast<std::size_t>(tokens.back().Type)];
            continue;
        }
        return errorf("line {}: unexpected character {}", line_, quoteRune(c));
    }
    tokens.push_back({TokenEOF, {}, line_});
    return ok();
}

}  // namespace zarn::lexer
