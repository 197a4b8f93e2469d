// Checking an import against its source: the OpenAPI document zarn exports
// from the imported contract is compared with the description, operation by
// operation and schema by schema. A difference is announced when the import
// reported a loss at its pointer or at a pointer above it.
#pragma once

#include <string>
#include <vector>

#include "import/openapi_import.h"
#include "support/error.h"

namespace zarn::importer {

struct Difference {
    std::string Pointer;
    std::string Message;
    bool Announced = false;
    std::vector<std::string> Also;  // further places the same property is declared
};

// CompareRoundTrip compares every operation's method and path, every
// imported schema's properties (by wire name, inherited ones included) and
// required set, and every enum's values. `exported` is the text of the
// export of the imported contract.
Result<std::vector<Difference>> CompareRoundTrip(const std::string& rootPath, const Imported& imported,
                                                 const std::string& exported);

}  // namespace zarn::importer
