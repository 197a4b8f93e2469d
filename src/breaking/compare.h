// Comparing two versions of a contract: which changes can break a client or
// a server built from the older one. Pure functions of two validated
// contracts; nothing here reads files or prints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/ast.h"

namespace zarn::breaking {

enum class Severity { Breaking, Safe };

// Who reads the changed thing on the wire: the server reads what clients
// send (inputs and queries), clients read what the server returns (outputs).
enum class Direction { None, Request, Response, Both };

struct Location {
    std::string File;  // SourceFile of the declaration (absolute), may be empty
    std::int64_t Line = 0;
    bool Older = false;  // the location is in the older contract
};

struct Change {
    Severity Level = Severity::Safe;
    Direction Dir = Direction::None;
    std::string Rule;     // stable identifier, e.g. "field-removed"
    Location Where;       // newer contract where the thing exists, else older
    std::string Subject;  // what changed: `model "User", field "email"`
    std::string Reason;   // how: `removed (clients read it)`

    std::string Message() const { return Subject + ": " + Reason; }
};

// Compare lists every difference between older and newer that matters on
// the wire, in contract order: modules and actions, then models, then enums.
// Both contracts must have passed the validator.
std::vector<Change> Compare(const ast::AST& older, const ast::AST& newer);

const char* SeverityName(Severity s);
const char* DirectionName(Direction d);

}  // namespace zarn::breaking
