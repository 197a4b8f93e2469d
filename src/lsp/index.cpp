/*
 * Turns a source text into the index an editor needs, and converts between byte offsets and line
 * positions counted in UTF-16 units. Build() tokenizes the text, lets Walk make one forward pass
 * that fills blocks, occurrences, colours and imports, then adds the comments and sorts the
 * colours. Walk shares the cursor i_ among its methods: each one starts at its keyword and leaves
 * i_ at the first token it did not use. It accepts unfinished text, so missing names, braces or
 * types shorten a block and do not stop the pass. Ranges in the index are byte offsets, which
 * LineMap can translate.
 */
#include "lsp/index.h"

#include <algorithm>

#include "support/utf8.h"

namespace zarn::lsp {

using lexer::Token;
using enum lexer::TokenType;

namespace {

// units16 is how many UTF-16 code units the character at i takes (an
// invalid byte reads as U+FFFD, one unit); width gets its length in bytes.
std::int64_t units16(std::string_view text, std::size_t i, std::size_t* width) {
    auto b = static_cast<unsigned char>(text[i]);
    // ASCII needs no decoding, and one byte is one unit.
    if (b < 0x80) {
        *width = 1;
        return 1;
    }
    // Code points from 0x10000 up take a surrogate pair in UTF-16. "é" is two bytes and one unit,
    // "😀" four bytes and two units.
    return utf8::decodeOne(text, i, width) >= 0x10000 ? 2 : 1;
}

}  // namespace

LineMap::LineMap(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') starts_.push_back(i + 1);
}

LineMap::Position LineMap::at(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    std::size_t line = static_cast<std::size_t>(it - starts_.begin()) - 1;
    std::int64_t units = 0;
    for (std::size_t i = starts_[line]; i < offset;) {
        std::size_t w;
        units += units16(text_, i, &w);
        i += w;
    }
    return {static_cast<std::int64_t>(line), units};
}

std::size_t LineMap::offset(std::int64_t line, std::int64_t character) const {
    // Lines outside the text are clamped: a negative one gives the start, one past the last gives
    // the end.
    if (line < 0) return 0;
    if (static_cast<std::size_t>(line) >= starts_.size()) return text_.size();
    std::size_t i = starts_[static_cast<std::size_t>(line)];
    std::int64_t units = 0;
    // A character count beyond the line stops before its '\n' and does not run into the next line.
    // A count that falls between the two units of a pair lands after the whole character.
    while (i < text_.size() && text_[i] != '\n' && units < character) {
        std::size_t w;
        units += units16(text_, i, &w);
        i += w;
    }
    return std::min(i, text_.size());
}

std::string_view LineMap::lineText(std::int64_t line) const {
    if (line < 0 || static_cast<std::size_t>(line) >= starts_.size()) return {};
    std::size_t b = starts_[static_cast<std::size_t>(line)];
    std::size_t e = text_.find('\n', b);
    if (e == std::string_view::npos) e = text_.size();
    // Drops the '\r' of a CRLF line end, so the text is the same for both kinds of line end.
    if (e > b && text_[e - 1] == '\r') --e;
    return text_.substr(b, e - b);
}

namespace {

// Stored in the index as plain ints, from Keyword = 0 to CommentColor = 9, so reordering the names
// changes the numbers a reader of the index gets.
enum Color { Keyword, Type, EnumColor, EnumMember, Namespace, Function, Property, String, Number, CommentColor };

// Keeps references to the tokens and the index, so both must outlive the walk.
class Walk {
public:
    Walk(std::string_view text, const lexer::Tokens& toks, Index& out) : text_(text), toks_(toks), out_(out) {}

    void run() {
        while (i_ < toks_.size() && toks_[i_].Type != TokenEOF) {
            // Each branch moves i_ on by at least the keyword, which guarantees that the loop
            // ends.
            switch (type()) {
                case TokenModel: model(); break;
                case TokenEnum: enumBlock(); break;
                case TokenModule: module(); break;
                case TokenImport: import(); break;
                default: ++i_;
            }
        }
    }

private:
    lexer::TokenType type(std::size_t ahead = 0) const {
        // Reading past the last token gives TokenEOF, so lookahead with type(1) needs no bounds
        // check of its own.
        return i_ + ahead < toks_.size() ? toks_[i_ + ahead].Type : TokenEOF;
    }
    std::size_t begin(std::size_t k) const { return toks_.Offset(toks_[k]); }
    std::size_t end(std::size_t k) const { return toks_.End(toks_[k]); }
    void color(std::size_t k, int c) { out_.colored.push_back({begin(k), end(k), c}); }
    void occur(std::size_t k, SymbolKind kind, std::string owner, bool decl, bool typeRef = false) {
        out_.occurrences.push_back(
            {kind, std::string(toks_[k].Value), std::move(owner), decl, typeRef, begin(k), end(k)});
    }
    void literal(std::size_t k) {
        if (toks_[k].Type == TokenStringLit) color(k, String);
        if (toks_[k].Type == TokenNumberLit) color(k, Number);
    }

    // open starts a block at the keyword i_ points at; false when no name follows.
    std::size_t open(SymbolKind kind, int nameColor) {
        color(i_, Keyword);
        std::size_t kw = i_++;
        // Until a name or a closing brace is seen, the block ends with its keyword and its name is
        // an empty range there.
        Block b{kind, "", begin(kw), end(kw), end(kw), end(kw), {}, true};
        if (type() == TokenIdent) {
            b.name = toks_[i_].Value;
            b.nameBegin = begin(i_);
            b.nameEnd = end(i_);
            color(i_, nameColor);
            occur(i_, kind, "", true);
            ++i_;
        }
        out_.blocks.push_back(b);
        // An index, not a reference, so a module can keep it while its actions add more blocks.
        return out_.blocks.size() - 1;
    }

    // close ends a block at its "}" (or where the text ends).
    void close(std::size_t block) {
        if (type() == TokenRBrace) {
            out_.blocks[block].end = end(i_);
            ++i_;
        } else {
            // The token that stopped the block is not consumed; run() or the enclosing module
            // still has to see it.
            out_.blocks[block].end = i_ < toks_.size() ? begin(i_) : text_.size();
        }
    }

    // A top-level keyword ends the block even without "}", so a block still being typed does not
    // swallow the declaration after it.
    bool blockEnds() const {
        auto t = type();
        return t == TokenRBrace || t == TokenEOF || t == TokenModel || t == TokenEnum || t == TokenModule ||
               t == TokenImport;
    }

    void description() {
        // The keyword is consumed in any case, while the colon and the string are optional. That
        // keeps the callers' loops moving on incomplete input.
        color(i_++, Keyword);
        if (type() == TokenColon) ++i_;
        if (type() == TokenStringLit) color(i_++, String);
    }

    // typeUse reads a type: a name, List<T>, Map<string, V>, "[]" after it.
    // It gives the element (or value) type's name.
    std::string typeUse() {
        std::string elem;
        auto one = [&] {
            if (lexer::isScalarKeyword(type())) {
                color(i_, Keyword);
                elem = toks_[i_].Value;
                ++i_;
            } else if (type() == TokenIdent) {
                elem = toks_[i_].Value;
                color(i_, Type);
                // One pass cannot tell whether the name is a model or an enum, so it is recorded
                // as a Model with typeRef set.
                occur(i_, SymbolKind::Model, "", false, true);
                ++i_;
            }
        };
        // List and Map are ordinary identifiers to the lexer, so they count as containers just
        // when "<" follows.
        if (type() == TokenIdent && (toks_[i_].Value == "List" || toks_[i_].Value == "Map") && type(1) == TokenLAngle) {
            color(i_, Keyword);
            i_ += 2;
            // For Map<string, Pet> the cursor is at "string" and the comma is next; skipping both
            // leaves "Pet" for one(). A List has no comma here and goes straight on.
            if (type(1) == TokenComma) {
                if (type() == TokenString) color(i_, Keyword);
                i_ += 2;
            }
            one();
            if (type() == TokenRAngle) ++i_;
        } else {
            one();
        }
        if (type() == TokenLBracket) ++i_;
        if (type() == TokenRBracket) ++i_;
        return elem;
    }

    void model() {
        std::size_t b = open(SymbolKind::Model, Type);
        if (type() == TokenIdent && toks_[i_].Value == "extends") {
            color(i_++, Keyword);
            if (type() == TokenIdent) {
                color(i_, Type);
                occur(i_, SymbolKind::Model, "", false, true);
                ++i_;
            }
        }
        // Without a body the block ends at once, before the token that stands in place of "{".
        if (type() != TokenLBrace) return close(b);
        ++i_;
        const std::string owner = out_.blocks[b].name;
        while (!blockEnds()) {
            if (type() == TokenDescription) {
                description();
                continue;
            }
            if (type() != TokenIdent) {
                ++i_;
                continue;
            }
            color(i_, Property);
            occur(i_, SymbolKind::Field, owner, true);
            ++i_;
            if (type() == TokenQuestion) ++i_;
            // A name with no colon yet is already recorded as a field; the loop goes on from the
            // next token.
            if (type() != TokenColon) continue;
            ++i_;
            std::string elem = typeUse();
            if (type() == TokenAt) {
                ++i_;
                if (type() == TokenDefault) color(i_++, Keyword);
                if (type() == TokenLParen) ++i_;
                if (type() == TokenIdent) {
                    color(i_, EnumMember);
                    // The field's type owns the value: in "status: Status @default(active)" the
                    // name "active" is a use of a value of Status.
                    occur(i_, SymbolKind::EnumValue, elem, false);
                    ++i_;
                } else if (type() == TokenBool) {
                    color(i_++, Keyword);
                } else if (type() == TokenStringLit || type() == TokenNumberLit) {
                    literal(i_++);
                }
                if (type() == TokenRParen) ++i_;
            }
        }
        close(b);
    }

    void enumBlock() {
        std::size_t b = open(SymbolKind::Enum, EnumColor);
        if (type() != TokenLBrace) return close(b);
        ++i_;
        const std::string owner = out_.blocks[b].name;
        while (!blockEnds()) {
            if (type() == TokenDescription) {
                description();
                continue;
            }
            if (type() == TokenIdent) {
                color(i_, EnumMember);
                occur(i_, SymbolKind::EnumValue, owner, true);
            }
            ++i_;
        }
        close(b);
    }

    void module() {
        std::size_t b = open(SymbolKind::Module, Namespace);
        if (type() != TokenLBrace) return close(b);
        ++i_;
        const std::string owner = out_.blocks[b].name;
        while (!blockEnds()) {
            if (type() == TokenDescription) {
                description();
                continue;
            }
            if (type() == TokenPrefix) {
                color(i_++, Keyword);
                continue;
            }
            if (type() != TokenAction) {
                ++i_;
                continue;
            }
            // open() adds an occurrence just when a name follows, so a grown count shows that
            // back() is the action's name. Otherwise back() would be an older entry, such as the
            // module's own name.
            const std::size_t named = out_.occurrences.size();
            std::size_t a = open(SymbolKind::Action, Function);
            out_.blocks[a].topLevel = false;
            // An action without a name (the buffer is being typed) names
            // nothing for the module to own.
            if (out_.occurrences.size() > named) out_.occurrences.back().owner = owner;
            // Children are indices into out_.blocks, where actions stand beside the blocks that
            // own them.
            out_.blocks[b].children.push_back(a);
            if (type() != TokenLBrace) {
                close(a);
                continue;
            }
            ++i_;
            // Also stops at the next "action", so an action without "}" ends there and the module
            // loop picks up the new one.
            while (type() != TokenRBrace && type() != TokenEOF && type() != TokenAction && type() != TokenModel &&
                   type() != TokenEnum && type() != TokenModule) {
                auto key = type();
                if (key == TokenInput || key == TokenOutput || key == TokenQuery) {
                    color(i_++, Keyword);
                    if (type() == TokenColon) ++i_;
                    typeUse();
                    continue;
                }
                // The range test relies on TokenGET to TokenPATCH standing next to each other in
                // TokenType, with nothing but HTTP methods between them.
                if (key == TokenMethod || key == TokenPath || key == TokenMiddleware || key == TokenDescription ||
                    (key >= TokenGET && key <= TokenPATCH))
                    color(i_, Keyword);
                literal(i_);
                ++i_;
            }
            close(a);
        }
        close(b);
    }

    void import() {
        color(i_, Keyword);
        std::size_t first = ++i_;
        Import imp;
        if (type() == TokenAt) ++i_;
        if (type() == TokenIdent && type(1) == TokenPathLit) {
            std::string_view rest = toks_[i_ + 1].Value.substr(1);
            // The 7 extra bytes are '@', '/' and the five of ".zarn".
            imp.entry.reserve(toks_[i_].Value.size() + rest.size() + 7);
            imp.entry += '@';
            imp.entry += toks_[i_].Value;
            imp.entry += '/';
            imp.entry += rest;
            if (rest != "*") imp.entry += ".zarn";
            i_ += 2;
        } else if (type() == TokenStringLit) {
            imp.entry = toks_[i_].Value;
            color(i_, String);
            ++i_;
        } else {
            // Nothing usable follows yet, so no import is recorded; i_ is already past the
            // keyword.
            return;
        }
        imp.begin = begin(first);
        imp.end = end(i_ - 1);
        out_.imports.push_back(std::move(imp));
    }

    std::string_view text_;
    const lexer::Tokens& toks_;
    Index& out_;
    std::size_t i_ = 0;
};

}  // namespace

Index Build(std::string_view text) {
    Index out;
    std::vector<lexer::Comment> comments;
    lexer::Lexer lex(text);
    // Must come before Tokenize, which fills the list while it reads.
    lex.KeepComments(&comments);
    lexer::Tokens toks;
    (void)lex.Tokenize(toks);  // on an error, the tokens before it
    // After a lexer error the walk sees a shortened token list and treats its end like the end of
    // the text.
    Walk(text, toks, out).run();
    for (const auto& c : comments) {
        std::size_t b = c.Offset, e = c.Offset + c.Text.size();
        out.colored.push_back({b, e, CommentColor});
        std::string_view gap;
        if (!out.commentRuns.empty() && b > out.commentRuns.back().second)
            gap = text.substr(out.commentRuns.back().second, b - out.commentRuns.back().second);
        // Comments join into one run when just blanks and exactly one line break lie between them.
        // "// a\n// b" is one run; an empty line between them makes two breaks and starts a new
        // run.
        if (!gap.empty() && gap.find_first_not_of(" \t\r\n") == std::string_view::npos &&
            std::count(gap.begin(), gap.end(), '\n') == 1)
            out.commentRuns.back().second = e;
        else
            out.commentRuns.push_back({b, e});
    }
    // Comment colours were appended after those of the tokens, so sorting by start puts them in
    // text order.
    std::sort(out.colored.begin(), out.colored.end(),
              [](const Colored& a, const Colored& b) { return a.begin < b.begin; });
    return out;
}

}  // namespace zarn::lsp
