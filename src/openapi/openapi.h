// Builds the OpenAPI 3.0.3 document of a contract: every action becomes an
// operation under its full path, every model and enum a component schema.
#pragma once

#include <string>
#include <string_view>

#include "contract/ast.h"

namespace zarn::openapi {

// BuildOpenAPISpec renders the document as indented JSON (two spaces, object
// keys in ascending byte order) without a final newline. The contract must
// have passed validation; building itself cannot fail.
std::string BuildOpenAPISpec(const ast::AST& contract);

// oaType is the OpenAPI "type" of a scalar type name ("int" -> "integer");
// any other name gives "string".
std::string_view oaType(std::string_view scalar);

}  // namespace zarn::openapi
