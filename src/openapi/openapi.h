// Builds the OpenAPI 3.0.3 document of a contract: every action becomes an
// operation under its full path, every model and enum a component schema.
#pragma once

#include <string>
#include <string_view>

#include "config/config.h"
#include "contract/ast.h"

namespace zarn::openapi {

// BuildOpenAPISpec renders the document as indented JSON (two spaces, object
// keys in ascending byte order) without a final newline. The contract must
// have passed validation; building itself cannot fail. The configuration's
// "openapi" object gives the title, version, description, servers and the
// security scheme of each middleware name it maps.
std::string BuildOpenAPISpec(const ast::AST& contract, const config::OpenAPIConfig& options = {});

// ServedDocument is the document a generated server embeds: `built`, the
// run's own (made before the run turned control characters in descriptions
// into spaces, so it is what `zarn openapi` writes), when not empty; else
// the contract's, built now.
inline std::string ServedDocument(const ast::AST& contract, const std::string& built,
                                  const config::OpenAPIConfig& options) {
    return built.empty() ? BuildOpenAPISpec(contract, options) : built;
}

// oaType is the OpenAPI "type" of a scalar type name ("int" -> "integer");
// any other name gives "string".
std::string_view oaType(std::string_view scalar);

}  // namespace zarn::openapi
