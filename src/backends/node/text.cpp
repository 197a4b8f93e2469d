#include "backends/node/node.h"
#include "emitter/text.h"

namespace zarn::node {

// Module names are identifiers, and identifiers may hold any letter: "Ärzte"
// gives "ärzte", like "Users" gives "users".
std::string nodeFileBase(std::string_view moduleName) { return emitter::UnicodeLower(moduleName); }

}  // namespace zarn::node
