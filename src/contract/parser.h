// The parser turns one file's tokens into an AST, stopping at the first error.
#pragma once

#include <vector>

#include "contract/ast.h"
#include "contract/lexer.h"
#include "support/error.h"

namespace zarn::parser {

class Parser {
public:
    explicit Parser(std::vector<lexer::Token> tokens) : tokens_(std::move(tokens)) {}
    Result<ast::AST> Parse();

private:
    lexer::TokenType peek(std::size_t ahead = 0) const;
    lexer::Token take();
    Result<lexer::Token> expect(lexer::TokenType kind);
    Result<lexer::Token> expectTypeOrIdent();
    Status parseImport(ast::AST& out);
    Status parseDescription(std::string& into, const char* context);
    Result<ast::Enum> parseEnum();
    Result<ast::Model> parseModel();
    Result<ast::Field> parseField();
    Result<ast::Module> parseModule();
    Result<ast::Action> parseAction();

    std::vector<lexer::Token> tokens_;
    std::size_t pos_ = 0;
};

}  // namespace zarn::parser
