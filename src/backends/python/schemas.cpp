// schemas/schemas.py: one Pydantic schema per model, one literal type per
// enum, for the whole contract. Routes validate request bodies with them.
#include <span>
#include <string>

#include "backends/python/python.h"
#include "emitter/runtime_files.h"
#include "emitter/helpers.h"
#include "support/fsutil.h"
#include "emitter/text.h"
#include "support/goquote.h"

namespace zarn::python {
namespace {

using FieldRef = emitter::ContractIndex::FieldRef;

// appendSchemaType names a type inside the schemas module: models by their
// schema class, since the typed dictionaries are not imported here.
// Dates, date-times and ids are texts in the services, checked on the way in
// and out by the annotated types of the helpers below.
void appendSchemaType(std::string& out, std::string_view type, const std::string* schema, const PyNames& names) {
    if (schema != nullptr)
        out += *schema;
    else if (type == "date")
        out += "_ZarnDate";
    else if (type == "datetime")
        out += "_ZarnDateTime";
    else if (type == "uuid")
        out += "_ZarnUuid";
    else if (type == "int")
        out += "_ZarnInt";
    else if (type == "float")
        out += "_ZarnFloat";
    else
        pyAppendScalar(out, type, names);
}

void appendSchemaFieldType(std::string& out, const ast::Field& f, const FieldRef& ref, const PyNames& names) {
    auto schema = [&](std::size_t model) {
        return model == emitter::ContractIndex::npos ? nullptr : &names.Schema(model);
    };
    if (f.IsMap) {
        if (f.IsArray) out += "List[";
        out += "Dict[str, ";
        appendSchemaType(out, f.MapValueType, schema(ref.mapValue.model), names);
        out += ']';
        if (f.IsArray) out += ']';
        return;
    }
    if (f.IsArray) out += "List[";
    appendSchemaType(out, f.Type, schema(ref.type.model), names);
    if (f.IsArray) out += ']';
}

// The checked text types (runtime/schema_dates.py), written when the
// contract uses them. A service may also hand back date, datetime or UUID
// objects; they leave as their text.

// What every schema shares (runtime/schema_base.py): ints within what every
// JSON reader holds exactly, finite floats, and no null for any field of a
// request (the routes validate requests in this context, strictly); an
// answer may leave an optional field None.

void writeField(std::string& out, const ast::Field& f, const FieldRef& ref, std::string_view attr,
                const PyNames& names) {
    std::string def;
    if (!f.Default.empty())
        def = pyDefault(f, ref.type.enm != emitter::ContractIndex::npos);
    else if (f.Optional)
        def = "None";

    emitter::Append(out, "    ", attr, ": ");
    if (f.Optional) out += "Optional[";
    appendSchemaFieldType(out, f, ref, names);
    if (f.Optional) out += "]";
    if (attr == f.Name) {
        if (!def.empty()) emitter::Append(out, " = ", def);
    } else {
        // The key stays the name on the wire; the attribute only has to be
        // a name Python and Pydantic accept.
        out += " = Field(";
        if (!def.empty()) emitter::Append(out, "default=", def, ", ");
        out += "alias=";
        pyAppendStr(out, f.Name, '"');
        out += ")";
    }
    out += "\n";
}

// renamed tells whether some field of a model has an attribute other than
// its key.
bool renamed(const ast::Model& m, std::span<const std::string> attrs) {
    // attrs runs parallel to m.Fields and must hold an entry for each field. A model without
    // fields counts as not renamed.
    for (std::size_t i = 0; i < m.Fields.size(); ++i)
        if (attrs[i] != m.Fields[i].Name) return true;
    return false;
}

}  // namespace

std::string schemasFile(const emitter::ContractIndex& index, const PyNames& names) {
    const ast::AST& contract = index.Contract();
    const PyFieldAttrs& attrs = names.Fields();
    bool anyArray = false, anyOptional = false, anyMap = false, anyRenamed = false, anyChecked = false;
    std::size_t fieldCount = 0;
    for (std::size_t p = 0; p < contract.Models.size(); ++p) {
        const ast::Model& m = contract.Models[p];
        fieldCount += m.Fields.size();
        for (const auto& f : m.Fields) {
            anyArray = anyArray || f.IsArray;
            anyOptional = anyOptional || f.Optional;
            anyMap = anyMap || f.IsMap;
            const std::string& t = f.IsMap ? f.MapValueType : f.Type;
            anyChecked = anyChecked || t == "date" || t == "datetime" || t == "uuid";
        }
        anyRenamed = anyRenamed || renamed(m, attrs.Of(p));
    }
    const bool anyEnum = !contract.Enums.empty();

    const bool anyModel = !contract.Models.empty();

    std::string out(kBanner);
    out.reserve(8192 + 64 * fieldCount + 128 * contract.Models.size() + 64 * contract.Enums.size());
    out += "from __future__ import annotations\n";
    if (anyChecked) {
        out += "import re\n";
        out += "import uuid as _uuid\n";
        out += "from datetime import date as _date, datetime as _datetime\n";
    }
    out += "from pydantic import BaseModel";
    if (anyChecked) out += ", BeforeValidator";
    if (anyRenamed) out += ", ConfigDict";
    if (anyModel) out += ", Field, ValidationInfo, field_validator\nfrom pydantic_core import PydanticCustomError";
    out += "\n";
    if (anyArray || anyOptional || anyEnum || anyMap || anyModel) {
        std::string_view sep = "from typing import ";
        auto name = [&](std::string_view n) {
            emitter::Append(out, sep, n);
            sep = ", ";
        };
        if (anyModel) name("Annotated");
        if (anyArray) name("List");
        if (anyOptional) name("Optional");
        if (anyEnum) name("Literal");
        if (anyMap) name("Dict");
        out += "\n";
    }
    out += "\n";
    if (anyModel) out += emitter::RuntimeFile("python", "schema_base.py");
    if (anyChecked) out += emitter::RuntimeFile("python", "schema_dates.py");

    for (const auto& e : contract.Enums) {
        if (!e.Description.empty()) {
            out += "# ";
            pyAppendCommentText(out, e.Description);
            out += '\n';
        }
        names.AppendType(out, e.Name);
        out += " = Literal[";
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
        const auto p = static_cast<std::size_t>(m - contract.Models.data());
        const std::span<const std::string> fieldAttrs = attrs.Of(p);
        const std::span<const FieldRef> refs = index.Fields(p);
        if (!m->Description.empty()) {
            out += "# ";
            pyAppendCommentText(out, m->Description);
            out += '\n';
        }
        const std::size_t parent = m->Extends.empty() ? emitter::ContractIndex::npos : index.ModelPos(m->Extends);
        emitter::Append(out, "class ", names.Schema(p), "(",
                        parent == emitter::ContractIndex::npos ? std::string_view("_ZarnSchema")
                                                               : std::string_view(names.Schema(parent)),
                        "):\n");
        if (attrs.Shadowed(p)) {
            // A service answers by attribute; requests are read by wire name
            // whatever the configuration says (runtime.py).
            out += "    model_config = ConfigDict(validate_by_name=True, validate_by_alias=False, "
                   "serialize_by_alias=True)\n";
        } else if (renamed(*m, fieldAttrs)) {
            out += "    model_config = ConfigDict(validate_by_name=True, validate_by_alias=True, "
                   "serialize_by_alias=True)\n";
        }
        if (m->Fields.empty()) out += "    pass\n";
        for (std::size_t i = 0; i < m->Fields.size(); ++i) writeField(out, m->Fields[i], refs[i], fieldAttrs[i], names);
        out += "\n";
    }

    if (!ordered.empty()) {
        out += "# Field types may name schemas declared further down, the schema itself\n"
               "# or each other; resolve them now that every schema exists.\n";
        for (const ast::Model* m : ordered)
            emitter::Append(out, names.Schema(static_cast<std::size_t>(m - contract.Models.data())),
                            ".model_rebuild()\n");
    }
    return out;
}

std::string schemasFile(const ast::AST& contract) {
    const emitter::ContractIndex index(contract);
    return schemasFile(index, PyNames(contract));
}

Status emitPydanticSchemas(const emitter::ContractIndex& index, const PyNames& names, emitter::OutputSink& sink) {
    return sink.Write("schemas/schemas.py", schemasFile(index, names));
}

}  // namespace zarn::python
