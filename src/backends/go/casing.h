// Go's case conversions of contract names. The name is snake-cased first,
// so acronyms are not kept: userID -> UserId (pascal) / userId (camel).
#pragma once

#include <string>
#include <string_view>

namespace zarn::go {

// snakeCase breaks an acronym before its last capital (HTTPServer ->
// http_server) and never between a digit and a capital; runs of "_" become
// one and "_" at either end goes.
std::string snakeCase(std::string_view s);
std::string camelCase(std::string_view s);
std::string pascalCase(std::string_view s);

}  // namespace zarn::go
