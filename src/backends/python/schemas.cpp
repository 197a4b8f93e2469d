// schemas/schemas.py: one Pydantic schema per model, one literal type per
// enum, for the whole contract. Routes validate request bodies with them.
#include <string>
#include <unordered_set>

#include "backends/python/python.h"
#include "emitter/helpers.h"
#include "support/fsutil.h"
#include "support/goquote.h"

namespace zarn::python {
namespace {

struct Names {
    std::unordered_set<std::string_view> models;
    std::unordered_set<std::string_view> enums;
};

// schemaType names a type inside the schemas module: models by their schema
// class, since the typed dictionaries are not imported here.
std::string schemaType(const Names& names, const std::string& type) {
    if (names.models.count(type) > 0) return type + "Schema";
    return zarnScalarToPy(type);
}

std::string schemaFieldType(const Names& names, const ast::Field& f) {
    if (f.IsMap) return "Dict[str, " + schemaType(names, f.MapValueType) + "]";
    if (f.IsArray) return "List[" + schemaType(names, f.Type) + "]";
    return schemaType(names, f.Type);
}

// A model's field keys (snake case) and schema attributes, worked out once.
struct FieldNames {
    std::vector<std::string> keys, attrs;
    bool renamed = false;
};

// enumNames are the Python names of the module's literal types. A field
// attribute of the same name would rebind it in the class body before
// Pydantic reads the annotations (an optional one as None), so the attribute
// takes "_" until it is none of them.
FieldNames fieldNames(const ast::Model& m, const std::unordered_set<std::string>& enumNames) {
    FieldNames n;
    n.keys.reserve(m.Fields.size());
    n.attrs.reserve(m.Fields.size());
    for (const auto& f : m.Fields) {
        n.keys.push_back(emitter::ToSnakeCase(f.Name));
        std::string attr = pyFieldAttr(n.keys.back());
        while (enumNames.count(attr) > 0) attr += '_';
        n.attrs.push_back(std::move(attr));
        n.renamed = n.renamed || n.attrs.back() != n.keys.back();
    }
    return n;
}

void writeField(std::string& out, const Names& names, const ast::Field& f, const std::string& key,
                const std::string& attr) {
    std::string def;
    if (!f.Default.empty()) def = pyDefault(f, names.enums.count(f.Type) > 0);
    else if (f.Optional) def = "None";

    out.append("    ").append(attr).append(": ");
    if (f.Optional) out += "Optional[";
    out += schemaFieldType(names, f);
    if (f.Optional) out += "]";
    if (attr == key) {
        if (!def.empty()) out.append(" = ").append(def);
    } else {
        // The key stays the name on the wire; the attribute only has to be
        // a name Python and Pydantic accept.
        out += " = Field(";
        if (!def.empty()) out.append("default=").append(def).append(", ");
        out.append("alias=").append(pyStr(key, '"')).append(")");
    }
    out += "\n";
}

}  // namespace

std::string schemasFile(const ast::AST& contract) {
    Names names;
    bool anyArray = false, anyOptional = false, anyMap = false, anyRenamed = false;
    std::unordered_set<std::string> enumNames;
    for (const auto& e : contract.Enums) enumNames.insert(pyTypeName(e.Name));
    std::vector<FieldNames> fields;
    fields.reserve(contract.Models.size());
    for (const auto& m : contract.Models) {
        names.models.insert(m.Name);
        for (const auto& f : m.Fields) {
            anyArray = anyArray || f.IsArray;
            anyOptional = anyOptional || f.Optional;
            anyMap = anyMap || f.IsMap;
        }
        fields.push_back(fieldNames(m, enumNames));
        anyRenamed = anyRenamed || fields.back().renamed;
    }
    for (const auto& e : contract.Enums) names.enums.insert(e.Name);
    const bool anyEnum = !contract.Enums.empty();

    std::string out(kBanner);
    out += "from __future__ import annotations\n";
    out += anyRenamed ? "from pydantic import BaseModel, ConfigDict, Field\n" : "from pydantic import BaseModel\n";
    if (anyArray || anyOptional || anyEnum || anyMap) {
        std::string list;
        auto add = [&](const char* n) {
            if (!list.empty()) list += ", ";
            list += n;
        };
        if (anyArray) add("List");
        if (anyOptional) add("Optional");
        if (anyEnum) add("Literal");
        if (anyMap) add("Dict");
        out += "from typing import " + list + "\n";
    }
    out += "\n";

    for (const auto& e : contract.Enums) {
        if (!e.Description.empty()) out += "# " + pyCommentText(e.Description) + "\n";
        out += pyTypeName(e.Name) + " = Literal[";
        for (std::size_t i = 0; i < e.Values.size(); ++i) {
            if (i > 0) out += ", ";
            out += quote(e.Values[i]);
        }
        out += "]\n\n";
    }

    std::vector<const ast::Model*> models;
    models.reserve(contract.Models.size());
    for (const auto& m : contract.Models) models.push_back(&m);
    // A parent class must exist before its children; field types need not,
    // they resolve in the rebuild below.
    const std::vector<const ast::Model*> ordered = pyModelOrder(models);
    for (const ast::Model* m : ordered) {
        const FieldNames& fn = fields[static_cast<std::size_t>(m - contract.Models.data())];
        if (!m->Description.empty()) out += "# " + pyCommentText(m->Description) + "\n";
        if (!m->Extends.empty()) {
            out += "class " + m->Name + "Schema(" + m->Extends + "Schema):\n";
        } else {
            out += "class " + m->Name + "Schema(BaseModel):\n";
        }
        if (fn.renamed) {
            out += "    model_config = ConfigDict(validate_by_name=True, validate_by_alias=True, "
                   "serialize_by_alias=True)\n";
        }
        if (m->Fields.empty()) out += "    pass\n";
        for (std::size_t i = 0; i < m->Fields.size(); ++i) writeField(out, names, m->Fields[i], fn.keys[i], fn.attrs[i]);
        out += "\n";
    }

    if (!ordered.empty()) {
        out += "# Field types may name schemas declared further down, the schema itself\n"
               "# or each other; resolve them now that every schema exists.\n";
        for (const ast::Model* m : ordered) out += m->Name + "Schema.model_rebuild()\n";
    }
    return out;
}

Status emitPydanticSchemas(const ast::AST& contract, emitter::OutputSink& sink) {
    return sink.Write("schemas/schemas.py", schemasFile(contract));
}

}  // namespace zarn::python
