/*
 * Reads the source once from front to back, using each piece's first byte to choose a branch:
 * short ones for plain ASCII text, a decoding one for everything else. Words go through
 * classifyWord, which separates keywords from identifiers, and are counted by kind as they are
 * added. Token text is normally a view of the source; where push meets invalid UTF-8 it stores a
 * repaired copy in the Tokens object and the token carries its own offset. Offset and End hide
 * that difference by working back to the text as written. The position and line reached are saved
 * in the Lexer, which is what Failure reports after an unexpected character.
 */
#include "contract/lexer.h"

#include <array>
#include <cstring>

#include "support/goquote.h"
#include "support/utf8.h"

namespace zarn::lexer {

using enum TokenType;

std::string_view String(TokenType t) {
    // Indexed by the enum's value, so the order must match TokenType exactly; TokenEOF is 42 and
    // takes the last of the 43 places. A type inserted in the enum alone would shift every later
    // name.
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
    // A negative value turns into a huge index here, so the one bound check below covers both
    // ends.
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
        // N counts the literal's closing null, hence N - 1: "model" has N = 6 and compares 5
        // bytes. A keyword listed under the wrong length would match a mere prefix or read past
        // the word.
        return std::memcmp(w.data(), k, N - 1) == 0 ? t : TokenIdent;
    };
    // Matching is case-sensitive: "GET" is a keyword, while "get" finds no case for 'g' and is an
    // identifier.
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
                // The two keywords share length and first letter, so a miss on the first must
                // still try the second.
                case 'm': return is("module", TokenModule) == TokenModule ? TokenModule : is("method", TokenMethod);
                case 'a': return is("action", TokenAction);
                case 'o': return is("output", TokenOutput);
                case 'i': return is("import", TokenImport);
                case 'p': return is("prefix", TokenPrefix);
                case 'D': return is("DELETE", TokenDELETE);
                case 's': return is("string", TokenString);
                default: return TokenIdent;
            }
        // From here on each length has a single keyword, so the comparison alone decides and no
        // switch on the first letter is needed.
        case 7: return is("default", TokenDefault);
        case 8: return is("datetime", TokenDatetime);
        case 10: return is("middleware", TokenMiddleware);
        case 11: return is("description", TokenDescription);
        default: return TokenIdent;
    }
}

// TokenEOF can serve as the "no" answer because no character produces that type. Being constexpr
// lets the table below be filled from this same switch, so the two cannot disagree.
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
    // Zero-initialised, so whatever is not set below stays Lead::Other: digits, '-', '/' and every
    // byte from 0x80 among them.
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
    // Digits continue a word but do not start one in kLead: "v2" is one word, while "2v" gives the
    // number "2" and then the word "v".
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    t['_'] = true;
    return t;
}();

constexpr bool isAsciiWord(unsigned char b) { return kWordByte[b]; }

// add appends a token. It runs once per token, so it is kept inline; left
// to itself the compiler calls out for every one.
[[gnu::always_inline]] inline void add(std::vector<Token>& list, const Token& t) { list.push_back(t); }

// Offsets fit 32 bits: Tokenize refuses a longer text. Only the tokens whose
// text is not a view of the source store one (see Tokens::Offset).
constexpr std::uint32_t offset32(std::size_t at) { return static_cast<std::uint32_t>(at); }

}  // namespace

// The caller must have checked that i is inside the source; an ASCII byte is its own character and
// skips the decoder.
char32_t Lexer::at(std::size_t i, std::size_t* width) const {
    auto b = static_cast<unsigned char>(src_[i]);
    if (b < 0x80) {
        *width = 1;
        return b;
    }
    return utf8::decodeOne(src_, i, width);
}

// Scans first and copies only if needed, so valid text, ASCII or not, stays a view of the source.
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
        // The width tells a bad byte from a U+FFFD really written in the source, which takes three
        // bytes and needs no repair.
        if (c == utf8::kReplacement && w == 1) {
            clean = false;
            break;
        }
        i += w;
    }
    if (clean) {
        add(out.list_, {t, 0, raw, line});
        return;
    }
    // The string gets its own heap object because tokens view its characters: a short string held
    // directly in the vector would move when the vector grows. The repair can change the length:
    // 'a', 0xFF, 'b' is 3 bytes in the source and 5 here.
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

// The null test rules out the end-of-file token. The upper bound is inclusive because an empty
// string literal can sit at the very end: for a source of one lone quote, its view starts at
// offset 1, which equals the size.
bool Tokens::inSource(const Token& t) const {
    return t.Value.data() != nullptr && t.Value.data() >= source_.data() &&
           t.Value.data() <= source_.data() + source_.size();
}

std::size_t Tokens::Offset(const Token& t) const {
    if (!inSource(t)) return t.At;
    auto at = static_cast<std::size_t>(t.Value.data() - source_.data());
    // Value starts after the opening quote, so step back onto it: in `import "a"` the text is at 8
    // and the offset is 7. A repaired string needs no such step, as its At is already the quote's.
    return t.Type == TokenType::TokenStringLit ? at - 1 : at;
}

std::size_t Tokens::End(const Token& t) const {
    std::string_view src = source_;
    std::size_t end;
    if (t.Type == TokenStringLit) {
        // The text runs to the closing quote or the end of the line.
        end = inSource(t) ? static_cast<std::size_t>(t.Value.data() - src.data()) + t.Value.size() : t.At + 1;
        while (end < src.size() && src[end] != '"' && src[end] != '\n') ++end;
        // The closing quote is counted only if there is one; an unterminated string ends before
        // the newline or at the end of the source.
        return end < src.size() && src[end] == '"' ? end + 1 : end;
    }
    if (inSource(t)) return static_cast<std::size_t>(t.Value.data() - src.data()) + t.Value.size();
    if (t.Type == TokenEOF) return t.At;
    // Only a path can hold repaired bytes and not be a string: it ends
    // where the lexer ended it.
    end = t.At;
    // The size of a repaired Value is not its length in the source, so the end is found by
    // scanning again. The stop characters must stay the same as in Tokenize's path loop, or the
    // two would disagree on where a path ends.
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

// Everything from an earlier run is dropped before anything can fail. After an unexpected
// character the list holds the tokens before it and no TokenEOF, so a caller must check the status
// before relying on that last token.
Status Lexer::Tokenize(Tokens& out) {
    if (comments_) comments_->clear();
    out.source_ = src_;
    out.list_.clear();
    out.repaired_.clear();
    out.words_ = {};
    if (src_.size() > UINT32_MAX) {
        failure_ = "a contract file is limited to 4 GiB";
        return errorf("line 1: {}", failure_);
    }
    std::vector<Token>& tokens = out.list_;
    // The position and line live in locals: stores into the token list
    // cannot then be taken to change them, so they stay in registers.
    std::size_t pos = pos_;
    std::int64_t line = line_;
    // A guess of one token per six bytes: 600 bytes reserve 101 places. Denser text only makes the
    // vector grow.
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
                // '\r' counts as a blank, so "\r\n" adds one line, not two.
                ++line;
                ++pos;
                continue;
            case Lead::Quote: {
                // There are no escapes: a backslash is ordinary text and the next '"' ends the
                // string. A string never spans lines.
                std::size_t start = ++pos;
                bool ascii = true;
                while (pos < n && s[pos] != '"' && s[pos] != '\n') {
                    ascii &= static_cast<unsigned char>(s[pos]) < 0x80;
                    ++pos;
                }
                if (ascii) {
                    add(tokens, {TokenStringLit, 0, src_.substr(start, pos - start), line});
                } else {
                    push(out, line, TokenStringLit, start, pos);
                    // push recorded where the text starts; Offset expects the quote, one byte
                    // earlier. This matters only for a repaired text, since At is ignored for a
                    // view of the source.
                    tokens.back().At = offset32(start - 1);
                }
                if (pos < n && s[pos] == '"') ++pos;  // a newline is left for the next round
                continue;
            }
            case Lead::Punct:
                add(tokens, {punctuation(b), 0, src_.substr(pos, 1), line});
                ++pos;
                continue;
            case Lead::Word: {
                std::size_t start = pos;
                std::size_t i = pos + 1;
                while (i < n && isAsciiWord(static_cast<unsigned char>(s[i]))) ++i;
                // A byte from 0x80 may be a letter that belongs to the word, as in "café". In that
                // case pos has not moved, so the general path reads the word again from its first
                // byte.
                if (i >= n || static_cast<unsigned char>(s[i]) < 0x80) {
                    pos = i;
                    std::string_view word(s + start, i - start);
                    TokenType kind = classifyWord(word);
                    ++out.words_[static_cast<std::size_t>(kind)];
                    add(tokens, {kind, 0, word, line});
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
        // Must come before the path test, as both begin with '/'. Only a "//" at the start of a
        // piece is a comment: "/a//b" is a single path.
        if (c == '/' && pos + 1 < n && src_[pos + 1] == '/') {
            std::size_t nl = src_.find('\n', pos);
            std::size_t end = nl == std::string_view::npos ? n : nl;
            if (comments_) {
                std::string_view text = src_.substr(pos, end - pos);
                if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
                // The number of tokens so far is the index the next one will get, which is
                // TokenEOF's for a comment after the last token.
                comments_->push_back({offset32(pos), text, line, tokens.size()});
            }
            // Stops on the newline, not after it, so that the main loop counts the line.
            pos = end;
            continue;
        }
        if (TokenType p = punctuation(c); p != TokenEOF) {
            add(tokens, {p, 0, src_.substr(pos, 1), line});
            ++pos;
            continue;
        }
        if (c == '/') {
            std::size_t start = pos;
            for (;;) {
                if (pos >= n) break;
                auto pb = static_cast<unsigned char>(src_[pos]);
                if (pb < 0x80) {  // ASCII white space is 9-13 and 32
                    // A brace ends a path even without a space before it: "/users{" gives the path
                    // "/users" and then the brace. A colon does not, so "/users/:id" stays whole.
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
        // The lookahead writes its width here and not into w, which must still hold the width of c
        // for the step below. A '-' with no digit after it is no number and ends up as an
        // unexpected character.
        std::size_t w2 = 1;
        if (utf8::isDecimalDigit(c) ||
            (c == '-' && pos + 1 < n && utf8::isDecimalDigit(at(pos + 1, &w2)))) {
            std::size_t start = pos;
            pos += w;
            for (;;) {
                if (pos >= n) break;
                char32_t d = at(pos, &w);
                // Any number of dots is taken, so "1.2.3" is one token; its form is not checked
                // here.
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
                add(tokens, {classifyWord(word), 0, word, line});
            } else {
                push(out, line, TokenIdent, start, pos);
                // TokenIdent was a placeholder. An ASCII keyword followed directly by a non-ASCII
                // character that is no letter or digit also comes this way and must still get its
                // own type.
                tokens.back().Type = classifyWord(tokens.back().Value);
            }
            ++out.words_[static_cast<std::size_t>(tokens.back().Type)];
            continue;
        }
        // pos is still at the start of the character that was refused, so Failure points right at
        // it.
        pos_ = pos;
        line_ = line;
        failure_ = fmt::format("unexpected character {}", quoteRune(c));
        return errorf("line {}: {}", line, failure_);
    }
    // Has no text to view, so At carries its offset, the size of the source; Offset and End both
    // return it, an empty range.
    tokens.push_back({TokenEOF, offset32(n), {}, line});
    pos_ = pos;
    line_ = line;
    return ok();
}

}  // namespace zarn::lexer
