// Contract types spelled in TypeScript, shared by the Node backend and the
// TypeScript client so both sides spell every type the same way.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "contract/ast.h"
#include "emitter/contract_index.h"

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
// LoosenedFields lists, per model position, the names of the model's own
// fields that it declares optional while the nearest ancestor declaring them
// has them required. TypeScript refuses an interface that loosens a member
// of the one it extends (TS2430), so such a model's declaration extends its
// parent without them (Omit<Parent, ...>). A narrowed type (an enum over a
// string) or a required field over an optional one needs nothing: those
// members are assignable to the parent's. Worked out in one walk down the
// inheritance forest, so a long chain stays linear.
std::vector<std::vector<std::string_view>> LoosenedFields(const emitter::ContractIndex& index);

// WriteInterface appends a model's declaration as an exported interface
// (extending its parent's, less the members in `loosened`), one member per
// field.
void WriteInterface(std::string& out, const ast::Model& m, std::span<const std::string_view> loosened = {});

}  // namespace zarn::tshelpers
