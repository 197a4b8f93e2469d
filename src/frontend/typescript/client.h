// The TypeScript client: client/api.ts, one typed function per action,
// grouped by module, on top of fetch.
//
// With the Node backend the client shares that backend's declarations in
// ../types. With any other backend (or none) there is no such folder, so the
// client declares the types it uses itself, in client/types.ts.
#pragma once

#include <string>

#include "contract/ast.h"
#include "emitter/emitter.h"

namespace zarn::typescript {

// TypesSource says where api.ts takes its declarations from.
enum class TypesSource {
    Node,  // ../types, written by the Node backend
    Own,   // ./types, written beside api.ts
};

// clientFile is the whole text of client/api.ts.
std::string clientFile(const ast::AST& contract, const emitter::EmitOptions& options, TypesSource types);

// clientTypesFile is the text of client/types.ts: the enums and models the
// client uses, or "" when it uses none.
std::string clientTypesFile(const ast::AST& contract);

}  // namespace zarn::typescript
