#include "backends/node/node.h"
#include "support/utf8.h"

namespace zarn::node {

std::string nodeFileBase(std::string_view moduleName) {
    bool ascii = true;
    for (char c : moduleName) ascii &= static_cast<unsigned char>(c) < 0x80;
    std::string out;
    out.reserve(moduleName.size());
    if (ascii) {
        for (char c : moduleName) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return out;
    }
    // Module names are identifiers, and identifiers may hold any letter:
    // "Ärzte" gives "ärzte", like "Users" gives "users".
    for (char32_t c : utf8::decode(moduleName)) utf8::append(out, utf8::toLower(c));
    return out;
}

}  // namespace zarn::node
