#include "emitter/tshelpers/tshelpers.h"

#include "emitter/tshelpers/tstext.h"
#include "support/goquote.h"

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
    // Map<string, V>[] carries both flags: a list of maps.
    if (field.IsMap) {
        std::string map = "Record<string, " + ZarnScalarToTS(field.MapValueType) + ">";
        return field.IsArray ? map + "[]" : map;
    }
    return ZarnTypeToTS(field.Type, field.IsArray);
}

std::string FormatOutputType(std::string_view output, bool isArray) {
    if (output.empty()) return "void";
    return ZarnTypeToTS(output, isArray);
}

void WriteEnumType(std::string& out, const ast::Enum& e) {
    if (!e.Description.empty()) out += "/** " + DocText(e.Description) + " */\n";
    out += "export type " + e.Name + " = ";
    for (std::size_t i = 0; i < e.Values.size(); ++i) {
        if (i > 0) out += " | ";
        out += quote(e.Values[i]);
    }
    out += ";\n\n";
}

void WriteInterface(std::string& out, const ast::Model& m) {
    if (!m.Description.empty()) out += "/** " + DocText(m.Description) + " */\n";
    out += "export interface " + m.Name;
    if (!m.Extends.empty()) out += " extends " + m.Extends;
    out += " {\n";
    for (const auto& f : m.Fields) out += "  " + f.Name + (f.Optional ? "?" : "") + ": " + ZarnFieldToTS(f) + ";\n";
    out += "}\n\n";
}

}  // namespace zarn::tshelpers
