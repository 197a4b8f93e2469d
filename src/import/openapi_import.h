// Importing an OpenAPI description (3.0 or 3.1, or Swagger 2.0; JSON or YAML; one file or a
// root file with relative references) as a zarn contract folder: schemas
// become models and enums, operations become actions grouped in modules.
// What the contract language cannot say is mapped to the nearest form it
// can and reported, one loss per place, with the JSON pointer of the source.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "contract/ast.h"
#include "support/error.h"

namespace zarn::importer {

// Loss is one thing of the description the contract does not carry as
// written. Pointer locates it: "#/paths/~1pets/get" in the root file,
// "models/pet.yaml#/properties/x-rate" in another file.
struct Loss {
    std::string Pointer;
    std::string Kind;  // a short stable code: "name", "nullable", "union", ...
    std::string Message;
};

// Where an exported part came from, for comparing the export of the
// contract with the description it was imported from.
struct Origins {
    // model or enum name -> pointer of the schema it was made from
    std::map<std::string, std::string> Types;
    // "Model.field" -> pointer of the property; "Enum.value" -> of the value
    std::map<std::string, std::string> Members;
    // "Module_Action" (the export's operationId) -> pointer of the operation
    std::map<std::string, std::string> Operations;
};

struct Imported {
    // The contract folder: paths relative to it, in byte order, and texts.
    std::map<std::string, std::string> Files;
    std::vector<Loss> Losses;
    Origins From;
    std::size_t Operations = 0;  // operations the description has
    std::size_t Actions = 0;
    std::size_t Models = 0;
    std::size_t Enums = 0;
    std::size_t Modules = 0;
};

// ImportOpenAPI reads the description at rootPath. References are read only
// from files inside rootPath's folder tree; none reaches the network.
Result<Imported> ImportOpenAPI(const std::string& rootPath);

// LossesJSON renders the losses and the counts as one JSON document.
std::string LossesJSON(const Imported& imported);

}  // namespace zarn::importer
