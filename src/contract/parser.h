// The parser turns one file's tokens into an AST, stopping at the first error.
#pragma once

#include <string>
#include <vector>

#include "contract/ast.h"
#include "contract/lexer.h"
#include "support/error.h"

namespace zarn::parser {

// Took is what expect gives: the token taken and whether it is what was
// asked for. The error text is only built when a caller asks for it.
struct Took {
    const lexer::Token* token;
    lexer::TokenType wanted;
    bool typeOrIdent;  // wanted a type or an identifier, not one kind
    bool matched;

    bool ok() const { return matched; }
    const lexer::Token* operator->() const { return token; }
    Error error() const;
};

class Parser {
public:
    explicit Parser(lexer::Tokens tokens)
        : owned_(std::move(tokens)), tokens_(owned_), tok_(owned_.data()), ntok_(owned_.size()) {}
    // A parser of a list the caller keeps, which must outlive the parser.
    explicit Parser(const lexer::Tokens* tokens) : tokens_(*tokens), tok_(tokens->data()), ntok_(tokens->size()) {}
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    Result<ast::AST> Parse();
    // Where the last failed Parse stopped: the token it could not take.
    lexer::SyntaxError Failure() const;

private:
    static constexpr std::size_t kNoToken = static_cast<std::size_t>(-1);
    Result<ast::AST> parseFile();
    lexer::TokenType peek(std::size_t ahead = 0) const;
    const lexer::Token& take();
    // countInBlock counts the tokens of a kind from here to the "}" that
    // closes the current block, so a declaration's list is sized once.
    std::size_t countInBlock(lexer::TokenType kind) const;
    Took expect(lexer::TokenType kind);
    Took expectTypeOrIdent();
    Status parseImport(ast::AST& out);
    Status parseDescription(std::string& into, const char* context);
    // Each parses one declaration into the element it is given, so nothing
    // is moved around once parsed.
    Status parseEnum(ast::Enum& e);
    Status parseModel(ast::Model& m);
    Status parseField(ast::Field& f);
    Status parseModule(ast::Module& m);
    Status parseAction(ast::Action& a);

    lexer::Tokens owned_;
    const lexer::Tokens& tokens_;
    const lexer::Token* tok_;  // tokens_ as an array, read on every step
    std::size_t ntok_;
    std::size_t pos_ = 0;
    std::size_t failTok_ = kNoToken;  // the token an error is about, when not the last one taken
    std::string failure_;
};

}  // namespace zarn::parser
