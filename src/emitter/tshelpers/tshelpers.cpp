#include "emitter/tshelpers/tshelpers.h"

namespace zarn::tshelpers {

std::string ZarnScalarToTS(std::string_view type) {
    if (type == "string" || type == "date" || type == "datetime" || type == "uuid") return "string";
    if (type == "int" || type == "float") return "number";
    if (type == "bool") return "boolean";
    return std::string(type);
}

std::string ZarnTypeToTS(std::string_view type, bool isArray) {
    std::string ts = ZarnScalarToTS(type);
    if (isArray) ts += "[]";
    return ts;
}

std::string ZarnFieldToTS(const ast::Field& field) {
    // A map never renders as an array, even when the field carries both flags.
    if (field.IsMap) return "Record<string, " + ZarnScalarToTS(field.MapValueType) + ">";
    return ZarnTypeToTS(field.Type, field.IsArray);
}

std::string FormatOutputType(std::string_view output, bool isArray) {
    if (output.empty()) return "void";
    return ZarnTypeToTS(output, isArray);
}

}  // namespace zarn::tshelpers
