#include "format/format.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "contract/parser.h"

namespace zarn::format {
namespace {

using lexer::Token;
using enum lexer::TokenType;

// A comment printed on its own line before a line, with whether a blank
// line came before it.
struct Lead {
    std::string_view text;
    bool blank = false;
};

// Line is one printed line of the layout: a block's opening ("model A {"),
// its closing "}", an entry ("name: type"), or plain text (an import, an
// enum value). It owns the comments around its tokens.
struct Line {
    enum Kind { Open, Close, Entry, Plain };
    Kind kind = Plain;
    int depth = 0;
    std::string text;   // the whole line, or an entry's key ("name?:")
    std::string value;  // an entry's value ("User[]")
    std::string extra;  // a field's "@default(...)"
    bool header = false;  // a block's description or prefix
    std::size_t first = 0, last = 0;  // token range
    std::vector<Lead> leads;     // own-line comments just before it
    std::vector<Lead> hoisted;   // comments from between its tokens
    std::string_view trailing;   // the comment after its last token
    bool blank = false;          // a blank line before it (or before its first comment)
    bool blankAfterLeads = false;
    std::vector<std::size_t> children;  // Open: the lines of the block, its Close last
};

// width counts characters, for alignment.
std::size_t width(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

class Layout {
public:
    Layout(std::string_view src, const lexer::Tokens& toks, const std::vector<lexer::Comment>& comments)
        : src_(src), toks_(toks), comments_(comments), lineOf_(toks.size(), kNone) {}

    std::string run() {
        // Top level: imports first, in their order, then the declarations.
        std::vector<std::size_t> imports, decls;
        while (toks_[pos_].Type != TokenEOF) {
            if (toks_[pos_].Type == TokenImport) {
                imports.push_back(parseImport());
            } else {
                decls.push_back(parseDecl(0));
            }
        }
        attachComments();
        std::string out;
        bool any = false;
        // Comments a blank line apart from the first declaration head the
        // file, and stay first when imports move up.
        if (!imports.empty() || !decls.empty()) {
            std::size_t first = imports.empty() || (!decls.empty() && decls[0] < imports[0]) ? decls[0] : imports[0];
            Line& l = lines_[first];
            if (!l.leads.empty() && l.blankAfterLeads) {
                for (std::size_t k = 0; k < l.leads.size(); ++k) {
                    if (k > 0 && l.leads[k].blank) out += '\n';
                    printComment(out, 0, l.leads[k].text);
                }
                l.leads.clear();
                l.blankAfterLeads = false;
                any = true;
            }
        }
        bool headed = any;  // the first import follows the header after a blank line
        for (std::size_t i : imports) {
            printGroup(out, i, headed || (any && lines_[i].blank), 0);
            headed = false;
            any = true;
        }
        for (std::size_t i : decls) {
            printGroup(out, i, any, 0);
            any = true;
        }
        // Comments after the last declaration.
        for (const Lead& l : tail_) {
            if (any && l.blank) out += '\n';
            out += trimRight(l.text);
            out += '\n';
            any = true;
        }
        return out;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // raw is a token as written. A string literal the line ended is
    // closed, so that what follows it on the printed line stays out of it.
    std::string raw(std::size_t i) const {
        const Token& t = toks_[i];
        const std::size_t at = toks_.Offset(t);
        std::string text(src_.substr(at, toks_.End(t) - at));
        if (t.Type == TokenStringLit && (text.size() < 2 || text.back() != '"')) text += '"';
        return text;
    }
    lexer::TokenType peek() const { return toks_[pos_].Type; }
    std::size_t take() { return toks_[pos_].Type == TokenEOF ? pos_ : pos_++; }

    std::size_t add(Line l, std::size_t first) {
        l.first = first;
        l.last = pos_ == 0 ? 0 : pos_ - 1;
        for (std::size_t i = first; i <= l.last && i < lineOf_.size(); ++i) lineOf_[i] = lines_.size();
        lines_.push_back(std::move(l));
        return lines_.size() - 1;
    }

    std::size_t parseImport() {
        std::size_t first = take();
        Line l;
        l.text = "import ";
        if (peek() == TokenAt) take();
        if (peek() == TokenIdent) {
            l.text += '@';
            l.text += raw(take());
            l.text += raw(take());  // the path
        } else {
            l.text += raw(take());  // the string literal
        }
        return add(std::move(l), first);
    }

    // closeBlock parses the "}" of a block into its Close line.
    void closeBlock(std::size_t open, int depth) {
        std::size_t first = take();
        Line c;
        c.kind = Line::Close;
        c.depth = depth;
        c.text = "}";
        std::size_t at = add(std::move(c), first);
        lines_[open].children.push_back(at);
    }

    std::size_t openLine(std::string text, int depth, std::size_t first) {
        Line l;
        l.kind = Line::Open;
        l.depth = depth;
        l.text = std::move(text);
        return add(std::move(l), first);
    }

    std::size_t entry(std::string key, std::string value, int depth, std::size_t first, bool header = false) {
        Line l;
        l.kind = Line::Entry;
        l.depth = depth;
        l.text = std::move(key);
        l.value = std::move(value);
        l.header = header;
        return add(std::move(l), first);
    }

    // description parses an optional "description: ..." at the head of a block.
    void headerDescription(std::size_t open, int depth) {
        if (peek() != TokenDescription) return;
        std::size_t first = take();
        take();  // :
        std::string value(raw(take()));
        std::size_t at = entry("description:", std::move(value), depth, first, true);
        lines_[open].children.push_back(at);
    }

    std::size_t parseDecl(int depth) {
        std::size_t first = take();
        switch (toks_[first].Type) {
            case TokenModel: {
                std::string head = "model ";
                head += raw(take());
                if (peek() == TokenIdent) {  // extends
                    take();
                    head += " extends ";
                    head += raw(take());
                }
                take();  // {
                std::size_t open = openLine(head + " {", depth, first);
                headerDescription(open, depth + 1);
                while (peek() != TokenRBrace && peek() != TokenEOF) {
                    std::size_t f = parseField(depth + 1);
                    lines_[open].children.push_back(f);
                }
                closeBlock(open, depth);
                return open;
            }
            case TokenEnum: {
                std::string head = "enum ";
                head += raw(take());
                take();  // {
                std::size_t open = openLine(head + " {", depth, first);
                headerDescription(open, depth + 1);
                while (peek() != TokenRBrace && peek() != TokenEOF) {
                    std::size_t v = take();
                    Line l;
                    l.depth = depth + 1;
                    l.text = raw(v);
                    std::size_t at = add(std::move(l), v);
                    lines_[open].children.push_back(at);
                }
                closeBlock(open, depth);
                return open;
            }
            default: {  // module
                std::string head = "module ";
                head += raw(take());
                take();  // {
                std::size_t open = openLine(head + " {", depth, first);
                headerDescription(open, depth + 1);
                if (peek() == TokenPrefix) {
                    std::size_t p = take();
                    take();  // :
                    std::string value(raw(take()));
                    std::size_t at = entry("prefix:", std::move(value), depth + 1, p, true);
                    lines_[open].children.push_back(at);
                }
                while (peek() != TokenRBrace && peek() != TokenEOF) {
                    std::size_t a = parseAction(depth + 1);
                    lines_[open].children.push_back(a);
                }
                closeBlock(open, depth);
                return open;
            }
        }
    }

    // typeText reads a type as written, spaced one way: "List<T>",
    // "Map<string, V>", with "[]" after either or after a name.
    std::string typeText() {
        std::string t(raw(take()));
        if (peek() == TokenLAngle) {
            take();
            t += '<';
            t += raw(take());
            if (peek() == TokenComma) {
                take();
                t += ", ";
                t += raw(take());
            }
            take();  // >
            t += '>';
        }
        if (peek() == TokenLBracket) {
            take();
            take();
            t += "[]";
        }
        return t;
    }

    std::size_t parseField(int depth) {
        std::size_t first = take();
        std::string key(raw(first));
        if (peek() == TokenQuestion) {
            take();
            key += '?';
        }
        take();  // :
        key += ':';
        std::string type = typeText();
        std::string extra;
        if (peek() == TokenAt) {
            take();
            take();  // default
            take();  // (
            extra = "@default(";
            extra += raw(take());
            take();  // )
            extra += ')';
        }
        std::size_t at = entry(std::move(key), std::move(type), depth, first);
        lines_[at].extra = std::move(extra);
        return at;
    }

    std::size_t parseAction(int depth) {
        std::size_t first = take();
        std::string head = "action ";
        head += raw(take());
        take();  // {
        std::size_t open = openLine(head + " {", depth, first);
        while (peek() != TokenRBrace && peek() != TokenEOF) {
            std::size_t k = take();
            take();  // :
            std::string key(raw(k));
            key += ':';
            std::string value = toks_[k].Type == TokenOutput ? typeText() : std::string(raw(take()));
            std::size_t at = entry(std::move(key), std::move(value), depth + 1, k);
            lines_[open].children.push_back(at);
        }
        closeBlock(open, depth);
        return open;
    }

    // attachComments gives each comment to the line it belongs to: after a
    // token on its own line it trails that line; on a line of its own it
    // leads the line of the next token; between the tokens of one line it
    // moves above that line.
    void attachComments() {
        // Source order of tokens and comments, to tell where blank lines were.
        std::vector<bool> tokBlank(toks_.size(), false);
        std::vector<bool> comBlank(comments_.size(), false);
        {
            std::int64_t prevLine = 0;  // no element yet
            bool started = false;
            std::size_t c = 0;
            for (std::size_t t = 0; t < toks_.size(); ++t) {
                while (c < comments_.size() && comments_[c].Before <= t) {
                    comBlank[c] = started && comments_[c].Line > prevLine + 1;
                    prevLine = comments_[c].Line;
                    started = true;
                    ++c;
                }
                tokBlank[t] = started && toks_[t].Line > prevLine + 1;
                prevLine = toks_[t].Line;
                started = true;
            }
        }
        for (std::size_t c = 0; c < comments_.size(); ++c) {
            const lexer::Comment& com = comments_[c];
            Lead lead{com.Text, comBlank[c]};
            std::size_t before = com.Before;
            if (before > 0 && toks_[before - 1].Line == com.Line) {
                std::size_t li = lineOf_[before - 1];
                if (li == kNone) continue;
                Line& l = lines_[li];
                if (l.last == before - 1 && l.trailing.empty())
                    l.trailing = com.Text;
                else
                    l.hoisted.push_back({com.Text, false});
                continue;
            }
            if (before >= toks_.size() || toks_[before].Type == TokenEOF) {
                tail_.push_back(lead);
                continue;
            }
            std::size_t li = lineOf_[before];
            if (li == kNone) continue;
            Line& l = lines_[li];
            if (l.first == before)
                l.leads.push_back(lead);
            else
                l.hoisted.push_back({com.Text, false});
        }
        for (Line& l : lines_) {
            if (l.first >= toks_.size()) continue;
            l.blank = l.leads.empty() ? tokBlank[l.first] : l.leads.front().blank;
            l.blankAfterLeads = !l.leads.empty() && tokBlank[l.first];
        }
    }

    static void indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

    // printGroup prints a line with its comments, a blank line first when
    // asked, and for an opening line its whole block.
    void printGroup(std::string& out, std::size_t i, bool blank, std::size_t keyWidth, std::size_t typeWidth = 0) {
        const Line& l = lines_[i];
        if (blank) out += '\n';
        for (std::size_t k = 0; k < l.leads.size(); ++k) {
            if (k > 0 && l.leads[k].blank) out += '\n';
            printComment(out, l.kind == Line::Close ? l.depth + 1 : l.depth, l.leads[k].text);
        }
        if (l.blankAfterLeads && l.kind != Line::Close) out += '\n';
        for (const Lead& h : l.hoisted) printComment(out, l.depth, h.text);
        indent(out, l.depth);
        out += l.text;
        if (l.kind == Line::Entry) {
            out.append(keyWidth > width(l.text) ? keyWidth - width(l.text) : 1, ' ');
            out += l.value;
            if (!l.extra.empty()) {
                out.append(typeWidth > width(l.value) ? typeWidth - width(l.value) : 1, ' ');
                out += l.extra;
            }
        }
        if (l.kind == Line::Open) {
            printBlock(out, l);
            return;
        }
        endLine(out, l.trailing);
    }

    static void printComment(std::string& out, int depth, std::string_view text) {
        indent(out, depth);
        out += trimRight(text);
        out += '\n';
    }

    static void endLine(std::string& out, std::string_view trailing) {
        if (!trailing.empty()) {
            out += ' ';
            out += trimRight(trailing);
        }
        out += '\n';
    }

    void printBlock(std::string& out, const Line& open) {
        const std::vector<std::size_t>& kids = open.children;
        const Line& close = lines_[kids.back()];
        // An empty block with nothing to keep inside stays on one line.
        if (kids.size() == 1 && open.trailing.empty() && close.leads.empty() && close.hoisted.empty()) {
            out += '}';
            endLine(out, close.trailing);
            return;
        }
        endLine(out, open.trailing);
        // Where blank lines go: kept (one at most) where they were, always
        // after a block's description or prefix and around actions, never
        // first in a block or before its "}".
        std::vector<bool> blank(kids.size(), false);
        for (std::size_t k = 0; k < kids.size(); ++k) {
            const Line& l = lines_[kids[k]];
            if (k == 0) continue;
            const Line& prev = lines_[kids[k - 1]];
            if (l.kind == Line::Close) {
                blank[k] = !l.leads.empty() && l.blank;
            } else if (l.kind == Line::Open || prev.kind == Line::Open) {
                blank[k] = true;
            } else if (prev.header && !l.header) {
                blank[k] = true;
            } else {
                blank[k] = l.blank;
            }
        }
        // Entries align in runs that blank lines and blocks break.
        std::vector<std::size_t> keyW(kids.size(), 0), typeW(kids.size(), 0);
        for (std::size_t k = 0; k < kids.size();) {
            if (lines_[kids[k]].kind != Line::Entry) {
                ++k;
                continue;
            }
            std::size_t end = k + 1;
            while (end < kids.size() && lines_[kids[end]].kind == Line::Entry && !blank[end]) ++end;
            std::size_t kw = 0, tw = 0;
            for (std::size_t j = k; j < end; ++j) {
                const Line& e = lines_[kids[j]];
                kw = std::max(kw, width(e.text) + 1);
                if (!e.extra.empty()) tw = std::max(tw, width(e.value) + 1);
            }
            for (std::size_t j = k; j < end; ++j) {
                keyW[j] = kw;
                typeW[j] = tw;
            }
            k = end;
        }
        for (std::size_t k = 0; k < kids.size(); ++k) printGroup(out, kids[k], blank[k], keyW[k], typeW[k]);
    }

    std::string_view src_;
    const lexer::Tokens& toks_;
    const std::vector<lexer::Comment>& comments_;
    std::vector<Line> lines_;
    std::vector<std::size_t> lineOf_;  // per token, the line it is printed on
    std::vector<Lead> tail_;           // comments after the last token
    std::size_t pos_ = 0;
};

}  // namespace

Formatted Format(std::string_view source) {
    Formatted out;
    std::vector<lexer::Comment> comments;
    lexer::Lexer lex(source);
    lex.KeepComments(&comments);
    lexer::Tokens toks;
    if (auto st = lex.Tokenize(toks); !st.ok()) {
        out.error = lex.Failure();
        return out;
    }
    // Only a file that parses is laid out, so the walk below can trust
    // the grammar.
    {
        parser::Parser p(&toks);
        if (!p.Parse().ok()) {
            out.error = p.Failure();
            return out;
        }
    }
    out.text = Layout(source, toks, comments).run();
    out.ok = true;
    return out;
}

}  // namespace zarn::format
