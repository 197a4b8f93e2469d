#include "contract/lexer.h"

#include <array>
#include <cstring>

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
    // The switch has matched the length, so a comparison of that many bytes
    // settles it; with the length known at compile time it is a load or two.
    auto is = [&]<std::size_t N>(const char (&k)[N], TokenType t) {
        return std::memcmp(w.data(), k, N - 1) == 0 ? t : TokenIdent;
    };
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
                case 'm': return is("module", TokenModule) == TokenModule ? TokenModule : is("method", TokenMethod);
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

// add appends a token. It runs once per token, so it is kept inline; left
// to itself the compiler calls out for every one.
[[gnu::always_inline]] inline void add(std::vector<Token>& list, const Token& t) { list.push_back(t); }

constexpr std::uint32_t offset32(std::size_t at) {
    return at > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(at);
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

void Lexer::push(Tokens& out, std::int64_t line, TokenType t, std::size_t from, std::size_t to) const {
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
        add(out.list_, {t, offset32(from), raw, line});
        return;
    }
    auto fixed = std::make_unique<std::string>();
    for (std::size_t i = 0; i < raw.size();) {
        std::size_t w;
        utf8::append(*fixed, utf8::decodeOne(raw, i, &w));
        i += w;
    }
    out.list_.push_back({t, offset32(from), std::string_view(*fixed), line});
    out.repaired_.push_back(std::move(fixed));
}

Result<Tokens> Lexer::Tokenize() {
    Tokens out;
    if (auto st = Tokenize(out); !st.ok()) return st.error();
    return out;
}

std::size_t SourceEnd(std::string_view src, const Token& t) {
    const char* base = src.data();
    const bool inSource = t.Value.data() >= base && t.Value.data() <= base + src.size();
    std::size_t end;
    if (t.Type == TokenStringLit) {
        // The text runs to the closing quote or the end of the line.
        end = inSource ? static_cast<std::size_t>(t.Value.data() - base) + t.Value.size() : t.Offset + 1;
        while (end < src.size() && src[end] != '"' && src[end] != '\n') ++end;
        return end < src.size() && src[end] == '"' ? end + 1 : end;
    }
    if (inSource) return static_cast<std::size_t>(t.Value.data() - base) + t.Value.size();
    // Only a path can hold repaired bytes and not be a string: it ends
    // where the lexer ended it.
    end = t.Offset;
    while (end < src.size()) {
        auto b = static_cast<unsigned char>(src[end]);
        if (b < 0x80) {
            if (b == ' ' || (b >= 9 && b <= 13) || b == '{' || b == '}') break;
            ++end;
            continue;
        }
        std::size_t w;
        if (utf8::isSpace(utf8::decodeOne(src, end, &w))) break;
        end += w;
    }
    return end;
}

SyntaxError Lexer::Failure() const { return {line_, pos_, failure_}; }

Status Lexer::Tokenize(Tokens& out) {
    if (comments_) comments_->clear();
    out.list_.clear();
    out.repaired_.clear();
    out.words_ = {};
    std::vector<Token>& tokens = out.list_;
    // The position and line live in locals: stores into the token list
    // cannot then be taken to change them, so they stay in registers.
    std::size_t pos = pos_;
    std::int64_t line = line_;
    tokens.reserve(src_.size() / 6 + 1);
    const std::size_t n = src_.size();
    const char* const s = src_.data();
    std::size_t w = 1;

    while (pos < n) {
        // ASCII letters and blanks are most of a contract: handle them
        // before decoding anything.
        auto b = static_cast<unsigned char>(s[pos]);
        switch (kLead[b]) {
            case Lead::Blank:
                do ++pos;
                while (pos < n && kLead[static_cast<unsigned char>(s[pos])] == Lead::Blank);
                continue;
            case Lead::Newline:
                ++line;
                ++pos;
                continue;
            case Lead::Quote: {
                std::size_t start = ++pos;
                bool ascii = true;
                while (pos < n && s[pos] != '"' && s[pos] != '\n') {
                    ascii &= static_cast<unsigned char>(s[pos]) < 0x80;
                    ++pos;
                }
                if (ascii) {
                    add(tokens, {TokenStringLit, offset32(start - 1), src_.substr(start, pos - start), line});
                } else {
                    push(out, line, TokenStringLit, start, pos);
                    tokens.back().Offset = offset32(start - 1);
                }
                if (pos < n && s[pos] == '"') ++pos;  // a newline is left for the next round
                continue;
            }
            case Lead::Punct:
                add(tokens, {punctuation(b), offset32(pos), src_.substr(pos, 1), line});
                ++pos;
                continue;
            case Lead::Word: {
                std::size_t start = pos;
                std::size_t i = pos + 1;
                while (i < n && isAsciiWord(static_cast<unsigned char>(s[i]))) ++i;
                if (i >= n || static_cast<unsigned char>(s[i]) < 0x80) {
                    pos = i;
                    std::string_view word(s + start, i - start);
                    TokenType kind = classifyWord(word);
                    ++out.words_[static_cast<std::size_t>(kind)];
                    add(tokens, {kind, offset32(start), word, line});
                    continue;
                }
                break;  // a word that goes on beyond ASCII: the general path below
            }
            case Lead::Other:
                break;
        }
        char32_t c = at(pos, &w);
        if (c == '\n') {
            ++line;
            ++pos;
            continue;
        }
        if (c == '\r' || c == '\t' || c == ' ') {
            ++pos;
            continue;
        }
        if (c == '/' && pos + 1 < n && src_[pos + 1] == '/') {
            std::size_t nl = src_.find('\n', pos);
            std::size_t end = nl == std::string_view::npos ? n : nl;
            if (comments_) {
                std::string_view text = src_.substr(pos, end - pos);
                if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
                comments_->push_back({offset32(pos), text, line, tokens.size()});
            }
            pos = end;
            continue;
        }
        if (TokenType p = punctuation(c); p != TokenEOF) {
            add(tokens, {p, offset32(pos), src_.substr(pos, 1), line});
            ++pos;
            continue;
        }
        if (c == '/') {
            std::size_t start = pos;
            for (;;) {
                if (pos >= n) break;
                auto pb = static_cast<unsigned char>(src_[pos]);
                if (pb < 0x80) {  // ASCII white space is 9-13 and 32
                    if (pb == ' ' || (pb >= 9 && pb <= 13) || pb == '{' || pb == '}') break;
                    ++pos;
                    continue;
                }
                char32_t d = at(pos, &w);
                if (utf8::isSpace(d)) break;
                pos += w;
            }
            push(out, line, TokenPathLit, start, pos);
            continue;
        }
        std::size_t w2 = 1;
        if (utf8::isDecimalDigit(c) ||
            (c == '-' && pos + 1 < n && utf8::isDecimalDigit(at(pos + 1, &w2)))) {
            std::size_t start = pos;
            pos += w;
            for (;;) {
                if (pos >= n) break;
                char32_t d = at(pos, &w);
                if (!utf8::isDecimalDigit(d) && d != '.') break;
                pos += w;
            }
            push(out, line, TokenNumberLit, start, pos);
            continue;
        }
        if (utf8::isLetter(c) || c == '_') {
            std::size_t start = pos;
            pos += w;
            bool ascii = c < 0x80;
            for (;;) {
                if (pos >= n) break;
                auto b = static_cast<unsigned char>(src_[pos]);
                if (b < 0x80) {
                    if (!isAsciiWord(b)) break;
                    ++pos;
                    continue;
                }
                ascii = false;
                char32_t d = at(pos, &w);
                if (!utf8::isLetter(d) && !utf8::isDecimalDigit(d) && d != '_') break;
                pos += w;
            }
            if (ascii) {
                std::string_view word = src_.substr(start, pos - start);
                add(tokens, {classifyWord(word), offset32(start), word, line});
            } else {
                push(out, line, TokenIdent, start, pos);
                tokens.back().Type = classifyWord(tokens.back().Value);
            }
            ++out.words_[static_cast<std::size_t>(tokens.back().Type)];
            continue;
        }
        pos_ = pos;
        line_ = line;
        failure_ = fmt::format("unexpected character {}", quoteRune(c));
        return errorf("line {}: {}", line, failure_);
    }
    tokens.push_back({TokenEOF, offset32(n), {}, line});
    pos_ = pos;
    line_ = line;
    return ok();
}

}  // namespace zarn::lexer
