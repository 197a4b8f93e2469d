#include "backends/node/node.h"

namespace zarn::node {

std::string nodeFileBase(std::string_view moduleName) {
    std::string out(moduleName);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace zarn::node
