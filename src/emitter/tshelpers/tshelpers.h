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

}  // namespace zarn::tshelpers
