// Contract types spelled in TypeScript, shared by the Node backend and the
// TypeScript client so both sides spell every type the same way.
#pragma once

#include <string>
#include <string_view>

#include "contract/ast.h"

namespace zarn::tshelpers {

std::string ZarnScalarToTS(std::string_view type);
std::string ZarnTypeToTS(std::string_view type, bool isArray);
std::string ZarnFieldToTS(const ast::Field& field);
std::string FormatOutputType(std::string_view output, bool isArray);

// ScalarTSName is ZarnScalarToTS without a copy: a scalar's TypeScript name,
// or the type itself for a model or enum.
std::string_view ScalarTSName(std::string_view type);
// The Append forms write what ZarnTypeToTS, ZarnFieldToTS and
// FormatOutputType return at the end of out.
void AppendTypeTS(std::string& out, std::string_view type, bool isArray);
void AppendFieldTS(std::string& out, const ast::Field& field);
void AppendOutputType(std::string& out, std::string_view output, bool isArray);

// WriteEnumType appends an enum's declaration, a union of its values:
//   /** description */
//   export type Role = "admin" | "member";
void WriteEnumType(std::string& out, const ast::Enum& e);
// WriteInterface appends a model's declaration as an exported interface
// (extending its parent's), one member per field.
void WriteInterface(std::string& out, const ast::Model& m);

}  // namespace zarn::tshelpers
