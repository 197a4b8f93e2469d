// Model classes and backed enums under app/Models, and the reader they share
// (app/Models/Zarn): models read their JSON form with fromArray and write it
// with jsonSerialize, under the contract's field names.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "backends/php/php.h"
#include "contract/scalars.h"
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

// slotsOf lists every field of a model, the parents' first (root first), each
// with its parameter name. The chain is walked once, and its parameters are
// named root first through one set of the names taken so far.
std::vector<Slot> slotsOf(const emitter::ContractIndex& index, const ast::Model& model) {
    std::vector<const ast::Model*> chain{&model};  // the model, then its parents
    std::unordered_set<const ast::Model*> visiting{&model};
    std::size_t count = model.Fields.size();
    for (const ast::Model* m = &model; !m->Extends.empty();) {
        m = index.FindModel(m->Extends);
        // An unknown parent or one already met ends the walk, and what was gathered so far is
        // kept. If A extends B and B extends A, the chain is A, B, and the second visit to A stops
        // the loop.
        if (m == nullptr || !visiting.insert(m).second) break;  // a cycle; the validator reports it
        chain.push_back(m);
        count += m->Fields.size();
    }
    std::vector<Slot> slots;
    slots.reserve(count);
    std::unordered_set<std::string> seen;
    seen.reserve(count);
    // Walking from the root down gives a parent's fields the same names here as in the parent's
    // own class file, since a child's names enter the set only afterwards. A clash is thus settled
    // on the child's side, and the properties the parent declares keep their names.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const ast::Model& m = **it;
        auto params = phpModelParams(m, seen);
        // The names in params run parallel to the model's Fields. Ownership is told by address,
        // not by name, so only the model the caller passed in counts as own.
        for (std::size_t i = 0; i < m.Fields.size(); ++i) slots.push_back({&m.Fields[i], std::move(params[i]), &m == &model});
    }
    return slots;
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
    // The enum is backed by strings because the reader finds a case by passing the JSON text to
    // tryFrom.
    out += "enum " + names.Class(enm.Name) + ": string\n{\n";
    // One case name per value, in the same order. The name is fitted to PHP, while the value
    // written beside it stays the contract's text, so renaming a case does not alter the JSON.
    auto cases = phpEnumCases(enm);
    for (std::size_t i = 0; i < enm.Values.size(); ++i)
        out += "    case " + cases[i] + " = " + phpStr(enm.Values[i]) + ";\n";
    out += "}\n";
    return out;
}

std::string classFile(const emitter::ContractIndex& index, const PhpNames& names, const ast::Model& model) {
    // This vector owns the parameter names, and the orderings below point into it, so it is const
    // and lives for the whole function.
    const std::vector<Slot> slots = slotsOf(index, model);
    const ast::Model* parent = model.Extends.empty() ? nullptr : index.FindModel(model.Extends);
    // Only a parent the index finds, and that is not the model itself, counts. The flag decides
    // three things together: the call to the parent's constructor, where toArray starts, and
    // whether jsonSerialize is written.
    const bool inherits = parent != nullptr && parent != &model;

    std::string out = fileHead();
    out += "namespace App\\Models;\n\n";
    if (!model.Description.empty()) out += "/** " + phpDocText(model.Description) + " */\n";
    out += "class " + names.Class(model.Name);
    // Only a model without a parent names the interface; its children get it by inheritance.
    if (!model.Extends.empty()) out += " extends " + names.Class(model.Extends);
    else out += " implements \\JsonSerializable";
    out += "\n{\n";

    // The constructor: own fields promoted, the parents' passed on.
    out += "    public function __construct(\n";
    // The order is taken over own and inherited fields together, so a child's required field comes
    // before a parent's optional one.
    for (const Slot* s : ctorOrder(slots)) {
        out += "        ";
        // Inherited parameters stay plain, because the parent's constructor already promotes them
        // to properties. With a parent's id and an own name, the list reads string $id, public
        // readonly string $name.
        if (s->own) out += "public readonly ";
        out += phpFieldType(names, *s->field) + " $" + s->param;
        // Only Optional gives the parameter a default. A contract default is filled in by
        // fromArray, so code that calls the constructor directly must pass such a field itself
        // unless it is optional too.
        if (s->field->Optional) out += " = null";
        out += ",\n";
    }
    if (inherits) {
        std::vector<Slot> inherited(slots.begin(), slots.end());
        // Works on a copy, since the full list is still needed for reading and writing below.
        // remove_if keeps the remaining slots in order, which the positional call to the parent
        // relies on.
        inherited.erase(std::remove_if(inherited.begin(), inherited.end(), [](const Slot& s) { return s.own; }),
                        inherited.end());
        out += "    ) {\n        parent::__construct(";
        // The arguments are positional, so they must follow the parent's own constructor order;
        // applying ctorOrder to the inherited slots alone gives just that. With parent fields a
        // (optional) and b and an own c, this class takes b, c, a and passes on $b, $a.
        out += emitter::Join(ctorOrder(inherited), ", ", [](const Slot* s) { return "$" + s->param; });
        out += ");\n    }\n";
    } else {
        // No body is needed: promotion alone assigns the properties.
        out += "    ) {}\n";
    }

    // fromArray reads the JSON form; the query flag lets texts stand for
    // numbers and booleans, as a query string carries them.
    out += "\n    /**\n"
           "     * Builds the model from its JSON form (the contract's field names), filling\n"
           "     * defaults and ignoring unknown keys; throws Zarn\\InvalidInput naming every\n"
           "     * field that does not fit.\n"
           "     *\n"
           "     * @param array<array-key, mixed> $data\n"
           "     */\n";
    // Each class gets its own fromArray, since self must name the class being built and the reads
    // must cover its own fields too.
    out += "    public static function fromArray(array $data, bool $fromQuery = false): self\n    {\n";
    out += "        $in = new Zarn\\Wire($data, $fromQuery);\n";
    // Inherited fields are read here as well, not through the parent, so one reader gathers the
    // problems of all fields before any is reported.
    for (const auto& s : slots) out += readLine(names, s);
    // The spread array has parameter names as keys, so PHP passes named arguments: the order of
    // the reads need not match the constructor's, and an optional field that was not read falls
    // back to null. args() throws first if any problem was collected.
    out += "        return new self(...$in->args());\n    }\n";

    // toArray writes the JSON form; absent optional fields stay absent.
    out += "\n    /** @return array<string, mixed> the JSON form, under the contract's field names */\n";
    out += "    public function toArray(): array\n    {\n";
    // The parent's keys come first, then the own ones are added. A field the child declares again
    // under the same name overwrites the parent's entry.
    out += inherits ? "        $out = parent::toArray();\n" : "        $out = [];\n";
    for (const auto& s : slots)
        if (s.own) out += writeLines(s);
    out += "        return $out;\n    }\n";
    // A child needs no copy: the inherited jsonSerialize calls $this->toArray(), which reaches the
    // child's version. The cast to object makes a model with nothing to write encode as {} and not
    // as [].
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

// These two files do not depend on the contract. The generated models name them as Zarn\Wire and
// Zarn\InvalidInput relative to App\Models, so folder, namespace and class names must change
// together with classFile and wireShape.
Status emitSupport(emitter::OutputSink& sink) {
    // InvalidInput goes first, and a failed write ends the function before the reader is written.
    if (auto st = sink.Write("app/Models/Zarn/InvalidInput.php", fileHead() + R"(namespace App\Models\Zarn;

/** Input that does not fit the contract; details name each problem, never the values sent. */
final class InvalidInput extends \InvalidArgumentException
{
    /** @param list<string> $details */
    public function __construct(public readonly array $details)
    {
        parent::__construct('Validation failed');
    }
}
)");
        !st.ok())
        return st;
    // The type strings tested in one() must match the scalar names wireType writes; anything else
    // is treated as an enum or model class. Problems are gathered with their path: when the third
    // entry of items has a bad price, the nested fromArray throws "price: expected a number", and
    // one() catches it and records "items[2].price: expected a number". The query flag is handed
    // down to nested models, and it also lets a single value stand for a list of one.
    return sink.Write("app/Models/Zarn/Wire.php", fileHead() + R"PHP(namespace App\Models\Zarn;

/**
 * Reads the JSON form of a model field by field and collects every problem;
 * the generated fromArray methods drive it. Also shapes maps for JSON output.
 */
final class Wire
{
    public const ONE = 0;
    public const LIST = 1;
    public const MAP = 2;
    public const MAP_LIST = 3;

    /** @var array<string, mixed> */
    private array $args = [];
    /** @var list<string> */
    private array $errors = [];

    /** @param array<array-key, mixed> $data */
    public function __construct(private readonly array $data, private readonly bool $fromQuery = false)
    {
    }

    /** Decodes a request body that must be a JSON object. */
    public static function json(string $body): array
    {
        try {
            $data = json_decode($body, true, 512, JSON_THROW_ON_ERROR);
        } catch (\JsonException) {
            throw new InvalidInput(['body: malformed JSON']);
        }
        if (!is_array($data) || ($data !== [] && array_is_list($data))) {
            throw new InvalidInput(['body: expected a JSON object']);
        }
        return $data;
    }

    /**
     * Parses a query string. A key repeated without brackets (tags=a&tags=b)
     * gives the list of its values, where PHP would keep the last one only.
     *
     * @return array<array-key, mixed>
     */
    public static function query(string $query): array
    {
        parse_str($query, $data);
        $repeated = [];
        foreach (explode('&', $query) as $pair) {
            [$key, $value] = array_pad(explode('=', $pair, 2), 2, '');
            $key = urldecode($key);
            if ($key !== '' && !str_contains($key, '[')) {
                $repeated[$key][] = urldecode($value);
            }
        }
        foreach ($repeated as $key => $values) {
            if (count($values) > 1 && array_key_exists($key, $data)) {
                $data[$key] = $values;
            }
        }
        return $data;
    }

    /** A map as a JSON object, also when empty. */
    public static function map(array $map): object
    {
        return (object) $map;
    }

    /** A list of maps as a list of JSON objects. */
    public static function maps(array $maps): array
    {
        return array_map(static fn (array $map): object => (object) $map, $maps);
    }

    public function required(string $param, string $key, string $type, int $shape = self::ONE): void
    {
        if (!array_key_exists($key, $this->data) || $this->data[$key] === null) {
            $this->errors[] = $key . ': is required';
            return;
        }
        $this->take($param, $key, $type, $shape, $this->data[$key]);
    }

    public function optional(string $param, string $key, string $type, int $shape = self::ONE): void
    {
        if (array_key_exists($key, $this->data) && $this->data[$key] !== null) {
            $this->take($param, $key, $type, $shape, $this->data[$key]);
        }
    }

    public function withDefault(string $param, string $key, string $type, mixed $default, int $shape = self::ONE): void
    {
        $present = array_key_exists($key, $this->data) && $this->data[$key] !== null;
        $this->take($param, $key, $type, $shape, $present ? $this->data[$key] : $default);
    }

    /**
     * The constructor arguments read so far, by parameter name.
     *
     * @return array<string, mixed>
     */
    public function args(): array
    {
        if ($this->errors !== []) {
            throw new InvalidInput($this->errors);
        }
        return $this->args;
    }

    private function take(string $param, string $key, string $type, int $shape, mixed $value): void
    {
        $errors = [];
        $read = $this->shaped($value, $type, $shape, $key, $errors);
        if ($errors === []) {
            $this->args[$param] = $read;
        } else {
            array_push($this->errors, ...$errors);
        }
    }

    private function shaped(mixed $value, string $type, int $shape, string $at, array &$errors): mixed
    {
        if ($shape === self::ONE) {
            return $this->one($value, $type, $at, $errors);
        }
        if ($shape === self::MAP) {
            if (!is_array($value)) {
                $errors[] = $at . ': expected an object';
                return null;
            }
            $out = [];
            foreach ($value as $k => $v) {
                $out[$k] = $this->one($v, $type, $at . '.' . $k, $errors);
            }
            return $out;
        }
        if ($this->fromQuery && !is_array($value)) {
            $value = [$value];
        }
        if (!is_array($value) || !array_is_list($value)) {
            $errors[] = $at . ': expected a list';
            return null;
        }
        $out = [];
        foreach ($value as $i => $v) {
            $out[] = $this->shaped($v, $type, $shape === self::MAP_LIST ? self::MAP : self::ONE, $at . '[' . $i . ']', $errors);
        }
        return $out;
    }

    private function one(mixed $v, string $type, string $at, array &$errors): mixed
    {
        $q = $this->fromQuery && is_string($v);
        switch ($type) {
            case 'string':
                if (is_string($v)) {
                    return $v;
                }
                $errors[] = $at . ': expected a string';
                return null;
            case 'int':
                if (is_int($v)) {
                    return $v;
                }
                if (is_float($v) && floor($v) === $v && abs($v) <= 9007199254740992) {
                    return (int) $v;
                }
                if ($q && preg_match('/^-?[0-9]+$/', $v) === 1 && is_int($v + 0)) {
                    return (int) $v;
                }
                $errors[] = $at . ': expected a whole number';
                return null;
            case 'float':
                if (is_int($v) || is_float($v)) {
                    return (float) $v;
                }
                if ($q && is_numeric($v)) {
                    return (float) $v;
                }
                $errors[] = $at . ': expected a number';
                return null;
            case 'bool':
                if (is_bool($v)) {
                    return $v;
                }
                if ($q && ($v === 'true' || $v === '1')) {
                    return true;
                }
                if ($q && ($v === 'false' || $v === '0')) {
                    return false;
                }
                $errors[] = $at . ': expected true or false';
                return null;
            case 'date':
                if (is_string($v) && preg_match('/^([0-9]{4})-([0-9]{2})-([0-9]{2})$/', $v, $m) === 1
                    && checkdate((int) $m[2], (int) $m[3], (int) $m[1])) {
                    return $v;
                }
                $errors[] = $at . ': expected a date (YYYY-MM-DD)';
                return null;
            case 'datetime':
                if (is_string($v) && self::isDateTime($v)) {
                    return $v;
                }
                $errors[] = $at . ': expected a date-time (RFC 3339)';
                return null;
            case 'uuid':
                if (is_string($v) && preg_match('/^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/', $v) === 1) {
                    return $v;
                }
                $errors[] = $at . ': expected a UUID';
                return null;
        }
        if (enum_exists($type)) {
            $case = is_string($v) ? $type::tryFrom($v) : null;
            if ($case === null) {
                $values = array_map(static fn (\BackedEnum $c): string => (string) $c->value, $type::cases());
                $errors[] = $at . ': expected one of ' . implode(', ', $values);
            }
            return $case;
        }
        if (!is_array($v) || ($v !== [] && array_is_list($v))) {
            $errors[] = $at . ': expected an object';
            return null;
        }
        try {
            return $type::fromArray($v, $this->fromQuery);
        } catch (InvalidInput $e) {
            foreach ($e->details as $detail) {
                $errors[] = $at . '.' . $detail;
            }
            return null;
        }
    }

    private static function isDateTime(string $v): bool
    {
        $pattern = '/^([0-9]{4})-([0-9]{2})-([0-9]{2})[Tt ]([0-9]{2}):([0-9]{2}):([0-9]{2})(\.[0-9]+)?([Zz]|[+-]([0-9]{2}):([0-9]{2}))$/';
        if (preg_match($pattern, $v, $m) !== 1 || !checkdate((int) $m[2], (int) $m[3], (int) $m[1])) {
            return false;
        }
        $offsetOk = !isset($m[9]) || $m[9] === '' || ((int) $m[9] <= 23 && (int) $m[10] <= 59);
        return (int) $m[4] <= 23 && (int) $m[5] <= 59 && (int) $m[6] <= 60 && $offsetOk;
    }
}
)PHP");
}

}  // namespace zarn::php
