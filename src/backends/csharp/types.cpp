// Models/: one positional record per contract model and one enum, with the
// JSON converter that keeps the contract's values on the wire, per enum.
#include <string>

#include "backends/csharp/csharp.h"
#include "contract/scalars.h"

namespace zarn::csharp {
namespace {

constexpr std::string_view kRequired = "[System.ComponentModel.DataAnnotations.Required(AllowEmptyStrings = true)] ";
constexpr std::string_view kWhenWritingNull = "JsonIgnore(Condition = JsonIgnoreCondition.WhenWritingNull)";

std::string modelsHeader(bool collections, bool json) {
    std::string out = kBanner;
    if (collections) out += "using System.Collections.Generic;\n";
    if (json) out += "using System.Text.Json.Serialization;\n";
    out += "\nnamespace ";
    out += kRootNamespace;
    out += ".Models;\n\n";
    return out;
}

// propertyAttributes are the attributes a record parameter puts on its
// property: the wire name when the camel-case policy would not give the
// contract's name, and no null for an optional field that was not set.
// Inherited parameters have none: their property is the parent's.
std::string propertyAttributes(const CsRecordParam& p) {
    if (p.Inherited) return "";
    std::string attrs;
    if (csNeedsWireName(p.Name, p.Field->Name)) attrs = "JsonPropertyName(" + csString(p.Field->Name) + ")";
    if (p.Field->Optional) {
        if (!attrs.empty()) attrs += ", ";
        attrs += kWhenWritingNull;
    }
    return attrs.empty() ? attrs : "[property: " + attrs + "] ";
}

bool isValueType(const CsNames& names, const ast::Field& f) {
    if (f.IsMap || f.IsArray) return false;
    if (names.Enum(f.Type) != nullptr) return true;
    const auto s = ast::ParseScalar(f.Type);
    return s && *s != ast::Scalar::String && *s != ast::Scalar::Uuid;
}

}  // namespace

std::string recordFile(const CsNames& names, const ast::Model& model) {
    const auto& params = names.Params(model.Name);
    bool collections = false;
    bool json = false;
    for (const auto& p : params) {
        collections = collections || p.Field->IsArray || p.Field->IsMap;
        json = json || !propertyAttributes(p).empty();
    }
    std::string out = modelsHeader(collections, json);
    if (!model.Description.empty()) out += csDocSummary("", model.Description);

    out += "public record " + names.Type(model.Name) + "(\n";
    // C# wants every parameter after one with a default to have one too.
    // Those that have none in the contract get a neutral one; binding never
    // uses it for a field the request carries. A required reference then
    // says so itself, since model validation takes a parameter with a
    // default for an optional one.
    bool defaulted = false;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const auto& p = params[i];
        std::string def = csDefault(names, *p.Field);
        std::string required;
        if (!def.empty()) {
            defaulted = true;
        } else if (defaulted) {
            def = p.Field->Optional ? "null" : isValueType(names, *p.Field) ? "default" : "default!";
            if (def == "default!") required = std::string(kRequired);
        }
        out += "    " + required + propertyAttributes(p) + csFieldType(names, *p.Field) + " " + p.Name;
        if (!def.empty()) out += " = " + def;
        if (i + 1 < params.size()) out += ',';
        out += '\n';
    }
    out += ")";
    if (const ast::Model* parent = names.Base(model.Name)) {
        out += " : " + names.Type(parent->Name) + "(";
        bool first = true;
        for (const auto& p : params) {
            if (!p.Inherited) break;
            if (!first) out += ", ";
            first = false;
            out += p.Name;
        }
        out += ")";
    }
    out += ";\n";
    return out;
}

std::string enumFile(const CsNames& names, const ast::Enum& e) {
    const std::string& type = names.Type(e.Name);
    const std::string& conv = names.Converter(e.Name);
    const auto& members = names.Members(e.Name);

    std::string out = kBanner;
    out += "using System.Text.Json;\nusing System.Text.Json.Serialization;\n\nnamespace ";
    out += kRootNamespace;
    out += ".Models;\n\n";
    if (!e.Description.empty()) out += csDocSummary("", e.Description);
    out += "[JsonConverter(typeof(" + conv + "))]\n";
    out += "public enum " + type + "\n{\n";
    for (std::size_t i = 0; i < e.Values.size(); ++i) {
        out += "    [System.Runtime.Serialization.EnumMember(Value = " + csString(e.Values[i]) + ")]\n";
        out += "    " + members[i] + ",\n";
    }
    out += "}\n";

    // System.Text.Json reads no EnumMember: the converter maps the values.
    const std::string unknown = csString("not a value of " + e.Name);
    out += "\n/// <summary>Reads and writes " + type + " as the contract's values.</summary>\n";
    out += "public sealed class " + conv + " : JsonConverter<" + type + ">\n{\n";
    out += "    public override " + type +
           " Read(ref Utf8JsonReader reader, Type typeToConvert, JsonSerializerOptions options)\n    {\n";
    out += "        if (reader.TokenType == JsonTokenType.String)\n        {\n";
    out += "            switch (reader.GetString())\n            {\n";
    for (std::size_t i = 0; i < e.Values.size(); ++i)
        out += "                case " + csString(e.Values[i]) + ": return " + type + "." + members[i] + ";\n";
    out += "            }\n        }\n";
    out += "        throw new JsonException(" + unknown + ");\n    }\n\n";
    out += "    public override void Write(Utf8JsonWriter writer, " + type +
           " value, JsonSerializerOptions options)\n    {\n";
    out += "        switch (value)\n        {\n";
    for (std::size_t i = 0; i < e.Values.size(); ++i)
        out += "            case " + type + "." + members[i] + ": writer.WriteStringValue(" + csString(e.Values[i]) +
               "); return;\n";
    out += "        }\n";
    out += "        throw new JsonException(" + unknown + ");\n    }\n}\n";
    return out;
}

Status emitModels(const CsNames& names, const ast::AST& contract, emitter::OutputSink& sink) {
    for (const auto& e : contract.Enums) {
        if (auto st = sink.Write(names.File(e.Name), enumFile(names, e)); !st.ok())
            return wrap(st.error(), "enum {}", e.Name);
    }
    for (const auto& m : contract.Models) {
        if (auto st = sink.Write(names.File(m.Name), recordFile(names, m)); !st.ok())
            return wrap(st.error(), "model {}", m.Name);
    }
    return ok();
}

}  // namespace zarn::csharp
