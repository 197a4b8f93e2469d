// schemas/schemas.py: one Pydantic schema per model, one literal type per
// enum, for the whole contract. Routes validate request bodies with them.
#include <string>
#include <unordered_set>

#include "backends/python/python.h"
#include "emitter/helpers.h"
#include "support/fsutil.h"
#include "emitter/text.h"
#include "support/goquote.h"

namespace zarn::python {
namespace {

struct Names {
    std::unordered_set<std::string_view> models;
    std::unordered_set<std::string_view> enums;
};

// schemaType names a type inside the schemas module: models by their schema
// class, since the typed dictionaries are not imported here.
// Dates, date-times and ids are texts in the services, checked on the way in
// and out by the annotated types of the helpers below.
std::string schemaType(const Names& names, const std::string& type) {
    if (names.models.count(type) > 0) return type + "Schema";
    if (type == "date") return "_ZarnDate";
    if (type == "datetime") return "_ZarnDateTime";
    if (type == "uuid") return "_ZarnUuid";
    return zarnScalarToPy(type);
}

std::string schemaFieldType(const Names& names, const ast::Field& f) {
    if (f.IsMap) {
        std::string map = "Dict[str, " + schemaType(names, f.MapValueType) + "]";
        return f.IsArray ? "List[" + map + "]" : map;
    }
    if (f.IsArray) return "List[" + schemaType(names, f.Type) + "]";
    return schemaType(names, f.Type);
}

// A model's wire names (the contract's) and schema attributes, worked out
// once.
struct FieldNames {
    std::vector<std::string> keys, attrs;
    bool renamed = false;
};

FieldNames fieldNames(const ast::Model& m, const std::unordered_set<std::string>& enumNames) {
    FieldNames n;
    n.attrs = pyFieldAttrs(m, enumNames);
    n.keys.reserve(m.Fields.size());
    for (std::size_t i = 0; i < m.Fields.size(); ++i) {
        n.keys.push_back(m.Fields[i].Name);
        n.renamed = n.renamed || n.attrs[i] != n.keys[i];
    }
    return n;
}

// The checked text types, written when the contract uses them. A service may
// also hand back date, datetime or UUID objects; they leave as their text.
constexpr std::string_view kDateHelpers = R"PY(_ZARN_DATE = re.compile(r'(\d{4})-(\d{2})-(\d{2})')
_ZARN_DATETIME = re.compile(
    r'(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(?:\.\d+)?(?:[Zz]|[+-](\d{2}):(\d{2}))')
_ZARN_UUID = re.compile(r'[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}')


def _zarn_date(value):
    if isinstance(value, _date) and not isinstance(value, _datetime):
        return value.isoformat()
    match = _ZARN_DATE.fullmatch(value) if isinstance(value, str) else None
    try:
        _date(*(int(part) for part in match.groups()))
    except (AttributeError, ValueError):
        raise ValueError('must be a date, YYYY-MM-DD') from None
    return value


def _zarn_datetime(value):
    if isinstance(value, _datetime):
        value = value.isoformat()
    match = _ZARN_DATETIME.fullmatch(value) if isinstance(value, str) else None
    try:
        y, mo, d, h, mi, s, oh, om = match.groups()
        _date(int(y), int(mo), int(d))
        if int(h) > 23 or int(mi) > 59 or int(s) > 59 or int(oh or 0) > 23 or int(om or 0) > 59:
            raise ValueError
    except (AttributeError, ValueError):
        raise ValueError('must be an RFC 3339 date-time with Z or an offset') from None
    return value


def _zarn_uuid(value):
    if isinstance(value, _uuid.UUID):
        return str(value)
    if not isinstance(value, str) or not _ZARN_UUID.fullmatch(value):
        raise ValueError('must be a UUID')
    return value


_ZarnDate = Annotated[str, BeforeValidator(_zarn_date)]
_ZarnDateTime = Annotated[str, BeforeValidator(_zarn_datetime)]
_ZarnUuid = Annotated[str, BeforeValidator(_zarn_uuid)]

)PY";

// How the routes cross between the wire and the services.
constexpr std::string_view kWireHelpers = R"PY(

def _zarn_input(schema, data):
    """What a client sent, validated by the contract's field names, as the
    service reads it: attribute names, defaults filled in, and optional
    fields that were not sent left out."""
    return schema.model_validate(data, by_alias=True, by_name=False).model_dump(by_alias=False, exclude_none=True)


def _zarn_output(schema, value):
    """What a service answered, as it goes on the wire: the contract's field
    names, and no null for an optional field that was left out. An answer
    that does not fit is the service's fault; the error names the fields,
    not their values."""
    try:
        checked = schema.model_validate(value)
    except ValidationError as e:
        problems = '; '.join('.'.join(str(part) for part in error['loc']) + ': ' + error['msg']
                             for error in e.errors(include_url=False, include_context=False, include_input=False))
        raise ValueError(f'the service answer does not fit {schema.__name__}: {problems}') from None
    return checked.model_dump(mode='json', by_alias=True, exclude_none=True)


def _zarn_query(args, lists=(), nested=()):
    """A query string as its schema reads it: the first text of a field, every
    text of a list field, and nested values parsed from JSON (a text that is
    not JSON stays as it is, for the schema to reject)."""
    out = {}
    for key in args:
        values = args.getlist(key)
        if key in nested:
            parsed = []
            for text in values:
                try:
                    parsed.append(json.loads(text))
                except ValueError:
                    parsed.append(text)
            values = parsed
        out[key] = values if key in lists else values[0]
    return out
)PY";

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
    bool anyArray = false, anyOptional = false, anyMap = false, anyRenamed = false, anyChecked = false;
    const std::unordered_set<std::string> enumNames = pyEnumNames(contract);
    std::vector<FieldNames> fields;
    fields.reserve(contract.Models.size());
    for (const auto& m : contract.Models) {
        names.models.insert(m.Name);
        for (const auto& f : m.Fields) {
            anyArray = anyArray || f.IsArray;
            anyOptional = anyOptional || f.Optional;
            anyMap = anyMap || f.IsMap;
            const std::string& t = f.IsMap ? f.MapValueType : f.Type;
            anyChecked = anyChecked || t == "date" || t == "datetime" || t == "uuid";
        }
        fields.push_back(fieldNames(m, enumNames));
        anyRenamed = anyRenamed || fields.back().renamed;
    }
    for (const auto& e : contract.Enums) names.enums.insert(e.Name);
    const bool anyEnum = !contract.Enums.empty();

    const bool anyModel = !contract.Models.empty();

    std::string out(kBanner);
    out += "from __future__ import annotations\n";
    if (anyModel) out += "import json\n";
    if (anyChecked) {
        out += "import re\n";
        out += "import uuid as _uuid\n";
        out += "from datetime import date as _date, datetime as _datetime\n";
    }
    {
        std::vector<std::string> pydantic{"BaseModel"};
        if (anyChecked) pydantic.emplace_back("BeforeValidator");
        if (anyRenamed) {
            pydantic.emplace_back("ConfigDict");
            pydantic.emplace_back("Field");
        }
        if (anyModel) pydantic.emplace_back("ValidationError");
        out += "from pydantic import " + emitter::Join(pydantic, ", ") + "\n";
    }
    if (anyArray || anyOptional || anyEnum || anyMap || anyChecked) {
        std::vector<std::string> typing;
        if (anyChecked) typing.emplace_back("Annotated");
        if (anyArray) typing.emplace_back("List");
        if (anyOptional) typing.emplace_back("Optional");
        if (anyEnum) typing.emplace_back("Literal");
        if (anyMap) typing.emplace_back("Dict");
        out += "from typing import " + emitter::Join(typing, ", ") + "\n";
    }
    out += "\n";
    if (anyChecked) out += kDateHelpers;

    for (const auto& e : contract.Enums) {
        if (!e.Description.empty()) out += "# " + pyCommentText(e.Description) + "\n";
        out += pyTypeName(e.Name) + " = Literal[" +
               emitter::Join(e.Values, ", ", [](const std::string& v) { return quote(v); }) + "]\n\n";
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
    if (anyModel) out += kWireHelpers;
    return out;
}

Status emitPydanticSchemas(const ast::AST& contract, emitter::OutputSink& sink) {
    return sink.Write("schemas/schemas.py", schemasFile(contract));
}

}  // namespace zarn::python
