/*
 * Recursive descent over one flat token list: Parse runs parseFile, whose loop picks a parser by
 * the next keyword, and declarations are filled in place inside the AST. One cursor, pos_, only
 * moves forward: peek looks, while take and expect consume. Errors come back as return values,
 * gaining context through wrap, and Parse keeps the message of the one that reaches it. Failure
 * then derives the position from pos_ or failTok_, so a method whose error concerns a token other
 * than the last one taken must set failTok_ before it returns. Type names are stored unresolved;
 * the validator looks them up.
 */
#include "contract/parser.h"

#include "support/goquote.h"

namespace zarn::parser {

using lexer::Token;
using enum lexer::TokenType;

// Past the end this gives TokenEOF, so callers look ahead without a length check, and any other
// answer proves that tok_[pos_ + ahead] exists.
lexer::TokenType Parser::peek(std::size_t ahead) const {
    std::size_t i = pos_ + ahead;
    return i < ntok_ ? tok_[i].Type : TokenEOF;
}

namespace {

// What take gives past the end of the list (only ever on a path to an error).
constexpr Token kPastEnd{TokenEOF, 0, {}, 0};

}  // namespace

// The cursor advances even past the end, so pos_ - 1 is the position of the last attempt; Failure
// relies on that and clamps it to the list.
const Token& Parser::take() {
    std::size_t i = pos_++;
    return i < ntok_ ? tok_[i] : kPastEnd;
}

// Callers stand just inside the "{", where depth is 0, so the first unmatched "}" ends the scan;
// an unclosed block is scanned to the end of the list. The result only sizes a reserve.
std::size_t Parser::countInBlock(lexer::TokenType kind) const {
    std::size_t count = 0;
    std::size_t depth = 0;
    for (std::size_t i = pos_; i < ntok_; ++i) {
        lexer::TokenType t = tok_[i].Type;
        if (t == kind) {
            ++count;
        } else if (t == TokenLBrace) {
            ++depth;
        } else if (t == TokenRBrace) {
            if (depth == 0) break;
            --depth;
        }
    }
    return count;
}

Error Took::error() const {
    std::string_view what = typeOrIdent ? "type or identifier" : lexer::String(wanted);
    return errorf("line {}: expected {}, got {}", token->Line, what, quote(token->Value));
}

// The token is consumed whether or not it matches, so a mismatch leaves it as the last one taken,
// which Failure reports by default. The result points at the token, so it must not outlive the
// list.
Took Parser::expect(lexer::TokenType kind) {
    const Token& t = take();
    return {&t, kind, false, t.Type == kind};
}

// Scalar names have token kinds of their own, so a place that takes any type must accept those as
// well as TokenIdent.
Took Parser::expectTypeOrIdent() {
    const Token& t = take();
    return {&t, TokenIdent, true, lexer::isScalarKeyword(t.Type) || t.Type == TokenIdent};
}

// stripLine takes the first "line N: " out of a message.
static std::string stripLine(const std::string& message) {
    for (std::size_t at = message.find("line "); at != std::string::npos; at = message.find("line ", at + 1)) {
        std::size_t i = at + 5;
        while (i < message.size() && message[i] >= '0' && message[i] <= '9') ++i;
        if (i > at + 5 && message.compare(i, 2, ": ") == 0) return message.substr(0, at) + message.substr(i + 2);
    }
    return message;
}

lexer::SyntaxError Parser::Failure() const {
    // With no token to point at, the start of the file is reported.
    if (ntok_ == 0) return {1, 0, stripLine(failure_)};
    // The test for 0 keeps the unsigned subtraction from wrapping when nothing has been taken yet.
    std::size_t i = failTok_ != kNoToken ? failTok_ : (pos_ == 0 ? 0 : pos_ - 1);
    // An error at the end of input can lie beyond the list: with 5 tokens taken, one more take
    // makes pos_ 6 and i 5, which is brought back to 4, the final token.
    if (i >= ntok_) i = ntok_ - 1;
    return {tok_[i].Line, tokens_.Offset(tok_[i]), stripLine(failure_)};
}

// One parser serves one Parse: pos_ and failTok_ are not reset, so a second call would carry on
// where the first stopped.
Result<ast::AST> Parser::Parse() {
    auto parsed = parseFile();
    if (!parsed.ok()) failure_ = parsed.error().message();
    return parsed;
}

Result<ast::AST> Parser::parseFile() {
    ast::AST out;
    out.ASTVersion = "1.0.0";
    // These are capacity hints only. Each reference from emplace_back is finished with before the
    // next append, so a vector that still grows leaves none dangling.
    out.Models.reserve(tokens_.words(TokenModel));
    out.Modules.reserve(tokens_.words(TokenModule));
    out.Enums.reserve(tokens_.words(TokenEnum));
    out.Imports.reserve(tokens_.words(TokenImport));
    for (;;) {
        switch (peek()) {
            case TokenEOF:
                // Success means reaching the end between two declarations; an empty list gives an
                // AST with just its version set.
                return out;
            case TokenModel: {
                if (auto st = parseModel(out.Models.emplace_back()); !st.ok()) return st.error();
                break;
            }
            case TokenModule: {
                if (auto st = parseModule(out.Modules.emplace_back()); !st.ok()) return st.error();
                break;
            }
            case TokenEnum: {
                if (auto st = parseEnum(out.Enums.emplace_back()); !st.ok()) return st.error();
                break;
            }
            case TokenImport:
                if (auto err = parseImport(out); !err.ok()) return err.error();
                break;
            default: {
                // This token was only peeked at, so without the mark Failure would point at the
                // one before it.
                failTok_ = pos_;
                const Token& t = tok_[pos_];
                return errorf("line {}: unexpected token {}", t.Line, quote(t.Value));
            }
        }
    }
}

// Both alias forms, with and without "@", are stored in one spelling: alias "shared" with path
// "/user" becomes "@shared/user.zarn". A string import is stored as its token's text.
Status Parser::parseImport(ast::AST& out) {
    take();  // import
    std::string_view alias;
    std::string_view path;
    if (peek() == TokenAt) {
        take();
        auto a = expect(TokenIdent);
        if (!a.ok()) return wrap(a.error(), "import alias");
        auto p = expect(TokenPathLit);
        if (!p.ok()) return wrap(p.error(), "import path");
        alias = a->Value;
        path = p->Value;
    } else if (peek() == TokenIdent && peek(1) == TokenPathLit) {
        // Both kinds were checked by the peeks above, so these takes cannot mismatch.
        alias = take().Value;
        path = take().Value;
    } else {
        auto s = expect(TokenStringLit);
        if (!s.ok()) return wrap(s.error(), "import path");
        out.Imports.emplace_back(s->Value);
        return ok();
    }
    std::string_view rest = path.substr(1);  // a path literal always begins with "/"
    std::string& entry = out.Imports.emplace_back();
    // The 7 is "@", "/" and the five characters of ".zarn".
    entry.reserve(alias.size() + rest.size() + 7);
    entry += '@';
    entry += alias;
    entry += '/';
    entry += rest;
    if (rest != "*") entry += ".zarn";
    return ok();
}

// An absent description is no error and leaves the target unchanged. Enums, models and modules
// call this right after "{", and their loops accept no description later, so there it must come
// first.
Status Parser::parseDescription(std::string& into, const char* context) {
    if (peek() != TokenDescription) return ok();
    take();
    if (auto c = expect(TokenColon); !c.ok()) return c.error();
    auto s = expect(TokenStringLit);
    if (!s.ok()) return wrap(s.error(), "{}", context);
    into = s->Value;
    return ok();
}

// An empty enum and repeated values both pass here; the validator reports them.
Status Parser::parseEnum(ast::Enum& e) {
    e.Line = take().Line;
    auto name = expect(TokenIdent);
    if (!name.ok()) return wrap(name.error(), "enum name");
    e.Name = name->Value;
    if (auto b = expect(TokenLBrace); !b.ok()) return b.error();
    if (auto err = parseDescription(e.Description, "enum description"); !err.ok()) return err.error();
    // Counted after the description, when the identifiers left in the block are the values.
    e.Values.reserve(countInBlock(TokenIdent));
    // Stopping at TokenEOF lets the expect after the loop report an unclosed block as a missing
    // "}".
    while (peek() != TokenRBrace && peek() != TokenEOF) {
        auto v = expect(TokenIdent);
        if (!v.ok()) return wrap(v.error(), "enum value");
        e.Values.emplace_back(v->Value);
    }
    if (auto b = expect(TokenRBrace); !b.ok()) return b.error();
    return ok();
}

Status Parser::parseModel(ast::Model& m) {
    m.Line = take().Line;
    auto name = expect(TokenIdent);
    if (!name.ok()) return wrap(name.error(), "model name");
    m.Name = name->Value;
    // "extends" is matched by its text as a plain identifier, so it is not reserved and can still
    // name a field.
    if (peek() == TokenIdent && tok_[pos_].Value == "extends") {
        take();
        auto parent = expect(TokenIdent);
        if (!parent.ok()) return wrap(parent.error(), "model extends");
        m.Extends = parent->Value;
    }
    if (auto b = expect(TokenLBrace); !b.ok()) return b.error();
    if (auto err = parseDescription(m.Description, "model description"); !err.ok()) return err.error();
    m.Fields.reserve(countInBlock(TokenColon));  // one per field
    while (peek() != TokenRBrace && peek() != TokenEOF) {
        if (auto st = parseField(m.Fields.emplace_back()); !st.ok()) return st;
    }
    if (auto b = expect(TokenRBrace); !b.ok()) return b.error();
    return ok();
}

// The parts are read in a fixed order: name, "?", ":", type, "[]", then @default, where "?", "[]"
// and @default may be absent.
Status Parser::parseField(ast::Field& f) {
    auto name = expect(TokenIdent);
    if (!name.ok()) return wrap(name.error(), "field name");
    f.Name = name->Value;
    f.Line = name->Line;
    if (peek() == TokenQuestion) {
        take();
        f.Optional = true;
    }
    if (auto c = expect(TokenColon); !c.ok()) return c.error();

    const Token& typeTok = take();
    if (!lexer::isScalarKeyword(typeTok.Type) && typeTok.Type != TokenIdent) {
        return errorf("line {}: expected type (string, int, float, bool, date, datetime, uuid, or model name), got {}",
                      typeTok.Line, quote(typeTok.Value));
    }
    // A view of the token's text, replaced below for List and Map and written to the field once
    // the type is complete.
    std::string_view type = typeTok.Value;

    // Without a "<" after it, List is an ordinary type name. List<int> and int[] come out alike:
    // Type "int" with IsArray set.
    if (type == "List" && peek() == TokenLAngle) {
        take();
        const Token& elem = take();
        if (!lexer::isScalarKeyword(elem.Type) && elem.Type != TokenIdent) {
            return errorf("line {}: expected element type in List<T>, got {}", elem.Line, quote(elem.Value));
        }
        if (auto r = expect(TokenRAngle); !r.ok()) return r.error();
        type = elem.Value;
        f.IsArray = true;
    }
    if (type == "Map" && peek() == TokenLAngle) {
        take();
        // Both errors below are about the key, although the second is found only after the token
        // in the comma's place has been taken.
        failTok_ = pos_;
        const Token& key = take();
        if (key.Value != "string") {
            return errorf("line {}: Map key type must be \"string\", got {}", key.Line, quote(key.Value));
        }
        if (auto comma = expect(TokenComma); !comma.ok()) {
            return errorf("line {}: expected ',' in Map<string, V>", key.Line);
        }
        // Cleared once the key is accepted; left set, it would pin later errors in the file to
        // this key.
        failTok_ = kNoToken;
        const Token& val = take();
        if (!lexer::isScalarKeyword(val.Type) && val.Type != TokenIdent) {
            return errorf("line {}: expected value type in Map<string, V>, got {}", val.Line, quote(val.Value));
        }
        if (auto r = expect(TokenRAngle); !r.ok()) return r.error();
        f.IsMap = true;
        // Map<string, int> gives Type "Map" and MapValueType "int", so the value type is never
        // found in Type.
        f.MapValueType = val.Value;
        type = "Map";
    }
    if (peek() == TokenLBracket) {
        take();
        if (auto r = expect(TokenRBracket); !r.ok()) return r.error();
        f.IsArray = true;
    }
    f.Type = type;

    if (peek() == TokenAt) {
        take();
        const Token& kw = take();
        if (kw.Value != "default") {
            return errorf("line {}: expected \"default\" after @, got {}", kw.Line, quote(kw.Value));
        }
        if (auto p = expect(TokenLParen); !p.ok()) return p.error();
        const Token& v = take();
        switch (v.Type) {
            case TokenIdent:
            case TokenNumberLit:
            case TokenBool:
                f.Default = v.Value;
                break;
            case TokenStringLit:
                // The quotes keep strings apart from bare words and numbers: @default("5") is
                // stored as three characters, @default(5) as one. The validator's checkDefault
                // looks for that first quote.
                f.Default.reserve(v.Value.size() + 2);
                f.Default += '"';
                f.Default += v.Value;
                f.Default += '"';
                break;
            default:
                return errorf("line {}: expected default value, got {}", v.Line, quote(v.Value));
        }
        if (auto p = expect(TokenRParen); !p.ok()) return p.error();
    }
    return ok();
}

Status Parser::parseModule(ast::Module& m) {
    m.Line = take().Line;
    auto name = expect(TokenIdent);
    if (!name.ok()) return wrap(name.error(), "module name");
    m.Name = name->Value;
    if (auto b = expect(TokenLBrace); !b.ok()) return b.error();
    if (auto err = parseDescription(m.Description, "module description"); !err.ok()) return err.error();
    // The prefix has one place, after the description and before the first action; further down
    // the loop accepts only actions.
    if (peek() == TokenPrefix) {
        take();
        if (auto c = expect(TokenColon); !c.ok()) return c.error();
        auto p = expect(TokenPathLit);
        if (!p.ok()) return wrap(p.error(), "module prefix");
        m.Prefix = p->Value;
    }
    m.Actions.reserve(countInBlock(TokenAction));
    while (peek() != TokenRBrace && peek() != TokenEOF) {
        if (auto st = parseAction(m.Actions.emplace_back()); !st.ok()) return st;
    }
    if (auto b = expect(TokenRBrace); !b.ok()) return b.error();
    return ok();
}

// Entries may come in any order. A repeated method, path, input or query replaces the earlier
// value, while each middleware entry adds to the list.
Status Parser::parseAction(ast::Action& a) {
    auto kw = expect(TokenAction);
    if (!kw.ok()) return kw.error();
    a.Line = kw->Line;
    // Kept for the completeness checks at the end, when the cursor is far past the name.
    std::size_t nameAt = pos_;
    auto name = expect(TokenIdent);
    if (!name.ok()) return wrap(name.error(), "action name");
    a.Name = name->Value;
    if (auto b = expect(TokenLBrace); !b.ok()) return b.error();

    while (peek() != TokenRBrace && peek() != TokenEOF) {
        const Token& entry = take();
        // Checked before the colon is expected, so an unknown word is itself reported rather than
        // a missing ":" after it.
        switch (entry.Type) {
            case TokenMethod: case TokenPath: case TokenInput: case TokenOutput:
            case TokenQuery: case TokenMiddleware: case TokenDescription:
                break;
            default:
                return errorf("line {}: unexpected token {} in action body", entry.Line, quote(entry.Value));
        }
        if (auto c = expect(TokenColon); !c.ok()) return c.error();
        switch (entry.Type) {
            case TokenMethod: {
                const Token& m = take();
                // This relies on the HTTP method kinds standing together in TokenType, from
                // TokenGET to TokenPATCH; another kind placed between them would be accepted as a
                // method.
                if (m.Type < TokenGET || m.Type > TokenPATCH) {
                    return errorf("line {}: expected HTTP method (GET, POST, PUT, DELETE, PATCH), got {}", m.Line,
                                  quote(m.Value));
                }
                a.Method = m.Value;
                break;
            }
            case TokenPath: {
                auto p = expect(TokenPathLit);
                if (!p.ok()) return wrap(p.error(), "action path");
                a.Path = p->Value;
                break;
            }
            case TokenInput: {
                // Only an identifier will do, as for query: a scalar keyword is refused here,
                // whereas output takes either.
                auto t = expect(TokenIdent);
                if (!t.ok()) return t.error();
                a.Input = t->Value;
                break;
            }
            case TokenOutput: {
                auto t = expectTypeOrIdent();
                if (!t.ok()) return t.error();
                a.Output = t->Value;
                if (peek() == TokenLBracket) {
                    take();
                    if (auto r = expect(TokenRBracket); !r.ok()) return r.error();
                    a.OutputArray = true;
                }
                break;
            }
            case TokenQuery: {
                auto t = expect(TokenIdent);
                if (!t.ok()) return t.error();
                a.Query = t->Value;
                break;
            }
            case TokenMiddleware: {
                auto t = expect(TokenIdent);
                if (!t.ok()) return t.error();
                a.Middleware.emplace_back(t->Value);
                break;
            }
            default: {  // description
                auto t = expect(TokenStringLit);
                if (!t.ok()) return t.error();
                a.Description = t->Value;
                break;
            }
        }
    }
    if (auto b = expect(TokenRBrace); !b.ok()) return b.error();
    // A missing entry shows only once the "}" is taken, so the error is moved back to the action's
    // name. A path literal begins with "/", so an empty Path means there was no path entry.
    if (a.Method.empty() || a.Path.empty()) failTok_ = nameAt;
    if (a.Method.empty()) return errorf("action {}: missing required field \"method\"", quote(a.Name));
    if (a.Path.empty()) return errorf("action {}: missing required field \"path\"", quote(a.Name));
    return ok();
}

}  // namespace zarn::parser
