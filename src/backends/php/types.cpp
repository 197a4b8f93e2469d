// Model classes and backed enums under app/Models: models read their JSON
// form with fromJson (a query with fromQuery) through the shared reader
// (support.cpp) and write it with jsonSerialize, under the contract's field
// names.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "backends/php/php.h"
#include "contract/scalars.h"
#include "emitter/naming.h"
#include "emitter/text.h"

namespace zarn::php {
namespace {

// Dates, date-times and UUIDs are plain strings in PHP: the generated reader checks their format
// and hands back the same text, so a model's property holds exactly what the JSON held.
constexpr ast::ScalarTable zarnScalarToPhpTable("string", "int", "float", "bool", "string", "string", "string");

// A constructor parameter of a model: one field, its own or a parent's.
struct Slot {
    // Points into the contract, which must outlive the slot.
    const ast::Field* field;
    // The bare PHP name, without the dollar sign. It serves as constructor parameter, as property
    // and as key of the reader's arguments, so all three must come from this one string.
    std::string param;
    // True for a field the model itself declares. Such fields are promoted to properties and
    // written by the model's own toArray; the others are left to the parent.
    bool own;
};

// The fields of a model with what its PHP class makes of them.
struct Slots {
    std::vector<Slot> list;  // the parents' first (root first), then the model's own
    // standalone: the model redeclares an inherited field with another PHP
    // type (an enum over a string, a change of optionality). PHP keeps a
    // property's type in every subclass, so the class holds every field
    // itself and extends nothing.
    bool standalone = false;
};

// slotsOf lists every field of a model, each with its parameter name. The
// chain is walked once, and its parameters are named root first through one
// set of claims. A field a later model of the chain redeclares keeps its
// place and parameter, and reads and writes as the latest declaration says.
Slots slotsOf(const emitter::ContractIndex& index, const PhpNames& names, const ast::Model& model) {
    std::vector<const ast::Model*> chain{&model};  // the model, then its parents
    std::unordered_set<const ast::Model*> visiting{&model};
    std::size_t count = model.Fields.size();
    for (const ast::Model* m = &model; !m->Extends.empty();) {
        m = index.FindModel(m->Extends);
        if (m == nullptr || !visiting.insert(m).second) break;  // a cycle; the validator reports it
        chain.push_back(m);
        count += m->Fields.size();
    }
    Slots out;
    out.list.reserve(count);
    std::unordered_map<std::string_view, std::size_t> byWire;  // wire name -> slot
    byWire.reserve(count);
    emitter::NameClaims claims = phpParamClaims();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const ast::Model& m = **it;
        const bool own = &m == &model;
        for (const auto& f : m.Fields) {
            auto [at, fresh] = byWire.emplace(f.Name, out.list.size());
            if (fresh) {
                out.list.push_back({&f, phpModelParam(f, claims), own});
                continue;
            }
            Slot& slot = out.list[at->second];
            if (own && phpFieldType(names, *slot.field) != phpFieldType(names, f)) out.standalone = true;
            slot.field = &f;
        }
    }
    if (out.standalone)
        for (auto& s : out.list) s.own = true;
    return out;
}

// ctorOrder puts the required parameters before the optional ones (PHP
// makes a required parameter after an optional one required anyway), each
// group in field order.
std::vector<const Slot*> ctorOrder(const std::vector<Slot>& slots) {
    // The result points into the caller's slots, so that vector must stay alive and unchanged
    // while the order is in use. Fields a (optional), b, c (optional), d come out as b, d, a, c.
    std::vector<const Slot*> out;
    out.reserve(slots.size());
    for (const auto& s : slots)
        if (!s.field->Optional) out.push_back(&s);
    for (const auto& s : slots)
        if (s.field->Optional) out.push_back(&s);
    return out;
}

// wireType names a field's element type for the reader: a scalar by its
// contract name, a model or enum by its class.
std::string wireType(const PhpNames& names, const ast::Field& f) {
    // For a map the reader checks the values, so their type is the one that counts; the map's keys
    // are taken as they come.
    const std::string& type = f.IsMap ? f.MapValueType : f.Type;
    // The contract's name is kept, not the PHP type: a date and a plain string are both string in
    // PHP, and only the contract's name lets the reader tell which check to run.
    if (ast::IsScalar(type)) return phpStr(type);
    // PHP resolves this inside App\Models to the full class name, which the reader needs to look
    // up the enum or to call fromArray on the model.
    return names.Class(type) + "::class";
}

// Gives the shape argument for the reader, or null for a single value, where the reader's own
// default of ONE applies and the argument is left out.
const char* wireShape(const ast::Field& f) {
    // This test must come before the two single ones: a list of maps has both flags set and would
    // otherwise be read as one map.
    if (f.IsMap && f.IsArray) return "Zarn\\Wire::MAP_LIST";
    if (f.IsMap) return "Zarn\\Wire::MAP";
    if (f.IsArray) return "Zarn\\Wire::LIST";
    return nullptr;
}

// Builds one call on the reader. An optional list of strings named tags gives a call of optional
// with the parameter name, the JSON key, the type string and Zarn\Wire::LIST.
std::string readLine(const PhpNames& names, const Slot& s) {
    const ast::Field& f = *s.field;
    std::string args = phpStr(s.param) + ", " + phpStr(f.Name) + ", " + wireType(names, f);
    const char* method = f.Optional ? "optional" : "required";
    // A default outranks Optional: with both set, a missing or null key gives the default and not
    // null.
    if (!f.Default.empty()) {
        method = "withDefault";
        // The default has to stand before the shape, as in withDefault's parameter list. The
        // reader runs it through the same checks as a sent value, so it must be in JSON form; an
        // enum's default is its text, which the reader turns into the case.
        args += ", " + phpDefault(f);
    }
    if (const char* shape = wireShape(f)) args += std::string(", ") + shape;
    return "        $in->" + std::string(method) + "(" + args + ");\n";
}

// Nested models and enum cases go into the array as objects; json_encode later turns them into
// their JSON form. Maps need a step here, because PHP encodes an empty array as a list, [] where
// the contract wants {}.
std::string writeLines(const Slot& s) {
    const ast::Field& f = *s.field;
    std::string value = "$this->" + s.param;
    if (f.IsMap && f.IsArray)
        value = "Zarn\\Wire::maps(" + value + ")";
    else if (f.IsMap)
        value = "Zarn\\Wire::map(" + value + ")";
    std::string line = "$out[" + phpStr(f.Name) + "] = " + value + ";\n";
    // A required field is written without a test, so its key is present in every output.
    if (!f.Optional) return "        " + line;
    // The reader leaves both a missing key and an explicit null as null, so a null sent for an
    // optional field is dropped when the model is written again.
    return "        if ($this->" + s.param + " !== null) {\n            " + line + "        }\n";
}

}  // namespace

// PHP demands that the strict_types declaration be the first statement of a file, with only
// comments before it. Callers therefore append their namespace line after this head and put
// nothing ahead of it.
std::string fileHead() {
    return "<?php\n\n" + emitter::Banner("//") + "\ndeclare(strict_types=1);\n\n";
}

// A name the scalar table lacks is taken to be a model or enum and becomes its class name; whether
// the contract declares it is not checked here.
std::string zarnScalarToPhp(const PhpNames& names, const std::string& type) {
    if (auto s = zarnScalarToPhpTable.Find(type)) return std::string(*s);
    return names.Class(type);
}

// Lists and maps are plain array in PHP, so their element type is enforced by the reader alone.
// Only Optional makes a type nullable: an optional int is ?int, an optional list ?array, and a
// field with just a default stays non-null.
std::string phpFieldType(const PhpNames& names, const ast::Field& field) {
    std::string t = (field.IsArray || field.IsMap) ? "array" : zarnScalarToPhp(names, field.Type);
    return field.Optional ? "?" + t : t;
}

std::string enumFile(const PhpNames& names, const ast::Enum& enm) {
    std::string out = fileHead();
    out += "namespace App\\Models;\n\n";
    if (!enm.Description.empty()) out += "/** " + phpDocText(enm.Description) + " */\n";
    out += "enum " + names.Class(enm.Name) + ": string\n{\n";
    const auto& cases = names.Cases(enm);
    for (std::size_t i = 0; i < enm.Values.size(); ++i)
        out += "    case " + cases[i] + " = " + phpStr(enm.Values[i]) + ";\n";
    out += "}\n";
    return out;
}

std::string classFile(const emitter::ContractIndex& index, const PhpNames& names, const ast::Model& model) {
    const Slots all = slotsOf(index, names, model);
    const std::vector<Slot>& slots = all.list;
    const ast::Model* parent = model.Extends.empty() ? nullptr : index.FindModel(model.Extends);
    const bool inherits = parent != nullptr && parent != &model && !all.standalone;

    std::string out = fileHead();
    out += "namespace App\\Models;\n\n";
    if (!model.Description.empty()) out += "/** " + phpDocText(model.Description) + " */\n";
    if (all.standalone)
        out += "// " + phpLineComment(model.Name) + " specialises " + phpLineComment(model.Extends) +
               " with fields of other types: it holds every field itself.\n";
    out += "class " + names.Class(model.Name);
    if (inherits) out += " extends " + names.Class(model.Extends);
    else out += " implements \\JsonSerializable";
    out += "\n{\n";

    // The constructor: own fields promoted, the parents' passed on.
    out += "    public function __construct(\n";
    for (const Slot* s : ctorOrder(slots)) {
        out += "        ";
        if (s->own) out += "public readonly ";
        out += phpFieldType(names, *s->field) + " $" + s->param;
        if (s->field->Optional) out += " = null";
        out += ",\n";
    }
    if (inherits) {
        std::vector<Slot> inherited(slots.begin(), slots.end());
        inherited.erase(std::remove_if(inherited.begin(), inherited.end(), [](const Slot& s) { return s.own; }),
                        inherited.end());
        out += "    ) {\n        parent::__construct(";
        out += emitter::Join(ctorOrder(inherited), ", ", [](const Slot* s) { return "$" + s->param; });
        out += ");\n    }\n";
    } else {
        out += "    ) {}\n";
    }

    // fromJson reads a decoded JSON body, fromQuery a query; fromWire holds
    // the reading of each field both share.
    out += "\n    /**\n"
           "     * Builds the model from its JSON form (the contract's field names), decoded\n"
           "     * into objects: json_decode($body, false). Fills defaults and ignores unknown\n"
           "     * keys; throws Zarn\\InvalidInput naming every field that does not fit.\n"
           "     */\n";
    out += "    public static function fromJson(mixed $json): self\n    {\n";
    out += "        return self::fromWire(Zarn\\Wire::json($json, " + phpStr(model.Name) + "));\n    }\n";
    out += "\n    /**\n"
           "     * Builds the model from a query, as Zarn\\Wire::queryOf splits it.\n"
           "     *\n"
           "     * @param array{texts?: array<string, list<string>>, nested?: object} $query\n"
           "     */\n";
    out += "    public static function fromQuery(array $query): self\n    {\n";
    out += "        return self::fromWire(Zarn\\Wire::query($query));\n    }\n";
    out += "\n    /** @internal reads every field through the reader */\n";
    out += "    public static function fromWire(Zarn\\Wire $in): self\n    {\n";
    for (const auto& s : slots) out += readLine(names, s);
    out += "        return new self(...$in->args());\n    }\n";

    // toArray writes the JSON form; absent optional fields stay absent.
    out += "\n    /** @return array<string, mixed> the JSON form, under the contract's field names */\n";
    out += "    public function toArray(): array\n    {\n";
    out += inherits ? "        $out = parent::toArray();\n" : "        $out = [];\n";
    for (const auto& s : slots)
        if (s.own) out += writeLines(s);
    out += "        return $out;\n    }\n";
    if (!inherits) {
        out += "\n    public function jsonSerialize(): mixed\n    {\n"
               "        return (object) $this->toArray();\n    }\n";
    }
    out += "}\n";
    return out;
}

// Path and class name both come from names.Class, so the file name matches the class inside, as
// PHP autoloaders expect.
Status emitEnum(const PhpNames& names, emitter::OutputSink& sink, const ast::Enum& enm) {
    return sink.Write("app/Models/" + names.Class(enm.Name) + ".php", enumFile(names, enm));
}

Status emitClass(const emitter::ContractIndex& index, const PhpNames& names, emitter::OutputSink& sink,
                 const ast::Model& model) {
    return sink.Write("app/Models/" + names.Class(model.Name) + ".php", classFile(index, names, model));
}

}  // namespace zarn::php
