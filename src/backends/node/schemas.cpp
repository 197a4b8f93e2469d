// schemas/schemas.ts: one Zod schema per enum and model of the contract.
//
// A schema is a value, built when the module loads, so a schema may only
// name schemas declared above it. Models keep contract order wherever that
// holds; otherwise a model is moved below the models it refers to, and a
// reference that cannot be satisfied that way (a model that refers to
// itself, or a cycle) goes through z.lazy. TypeScript cannot infer the type
// of a schema that is used inside its own initializer, so every schema that
// is referred to lazily is annotated with its interface from the types tree.
#include <algorithm>
#include <iterator>

#include "backends/node/node.h"
#include "contract/scalars.h"
#include "emitter/runtime_files.h"
#include "emitter/text.h"
#include "emitter/tshelpers/tstext.h"
#include "support/fsutil.h"

namespace zarn::node {
namespace {

// Every scalar is one of the schemas the file declares at its top (kScalarDecls),
// so the same rules and the same messages hold under Zod 3 and 4, whose own
// checks of whole numbers, dates, date-times and uuids differ.
constexpr ast::ScalarTable kZodScalars("zString", "zInt", "zFloat", "zBool", "zDate", "zDateTime", "zUuid");

// scalarToZod is a scalar's schema; empty for a model or enum.
std::string_view scalarToZod(std::string_view type) { return kZodScalars.Find(type).value_or(std::string_view()); }

// The declarations, in ast::Scalar order, each a TypeScript file of
// runtime/ named after it. A message names the contract's type and never the
// value received. int is a JSON number that is a whole number within
// +-(2^53-1), the range JavaScript holds exactly; a date is on the real
// calendar; a date-time is RFC 3339 with upper-case T and Z, seconds, an
// optional fraction and Z or a +-hh:mm offset; a uuid is the 8-4-4-4-12 hex
// form, any version or variant, either case.
constexpr std::string_view kScalarDecls[] = {
    "zString.ts", "zInt.ts", "zFloat.ts", "zBool.ts", "zDate.ts", "zDateTime.ts", "zUuid.ts",
};

// ScalarsUsed records which scalar declarations a schemas file needs, so a
// file declares none it does not use.
struct ScalarsUsed {
    bool any[7] = {};
    void note(std::string_view type) {
        if (auto s = ast::ParseScalar(type)) any[static_cast<std::size_t>(*s)] = true;
    }
    bool has(ast::Scalar s) const { return any[static_cast<std::size_t>(s)]; }
};

// appendScalarDecls writes the helpers and declarations of the used scalars.
void appendScalarDecls(std::string& out, const ScalarsUsed& used) {
    const bool date = used.has(ast::Scalar::Date), dateTime = used.has(ast::Scalar::DateTime);
    // Each helper is a TypeScript file of runtime/, written after a blank line.
    auto helper = [&](std::string_view name) {
        out += '\n';
        out += emitter::RuntimeFile("node", name);
    };
    if (date || dateTime) helper("calendar.ts");
    if (date) helper("isDate.ts");
    if (dateTime) helper("isDateTime.ts");
    if (used.has(ast::Scalar::Uuid)) helper("isUuid.ts");
    bool first = true;
    for (std::size_t i = 0; i < 7; ++i) {
        if (!used.any[i]) continue;
        if (first) out += "\n// The contract's scalars.\n";
        first = false;
        out += emitter::RuntimeFile("node", kScalarDecls[i]);
    }
    if (!first) out += '\n';
}

// Names every plain object inherits from Object.prototype. Zod reads a field
// as input[key], so an optional field of such a name that was not sent would
// read the inherited value (a function), and it reads no field named
// __proto__ at all. A model declaring such a field reads a copy of its input
// without a prototype (ownFields), and a field named __proto__ is validated
// under kProtoKey, a key no contract field can have, and given back under its
// own name (protoField).
constexpr std::string_view kInherited[] = {
    "__defineGetter__", "__defineSetter__", "__lookupGetter__", "__lookupSetter__", "__proto__",
    "constructor",      "hasOwnProperty",   "isPrototypeOf",    "propertyIsEnumerable", "toLocaleString",
    "toString",         "valueOf",
};
constexpr std::string_view kProtoKey = "#__proto__";

bool inherited(std::string_view name) {
    return std::find(std::begin(kInherited), std::end(kInherited), name) != std::end(kInherited);
}

enum : char { kUnvisited = 0, kOnStack = 1, kDone = 2 };

// target is the model a field's schema refers to: its map value type for a
// map, else its type; npos when that is not a model.
std::size_t target(const Index::FieldRef& f) { return f.isMap ? f.mapValue.model : f.type.model; }

// Layout is the order in which the models' schemas are written.
struct Layout {
    std::vector<std::size_t> order;  // model positions in output order
    std::vector<std::size_t> slot;   // model position -> index in order
};

class Planner {
public:
    explicit Planner(const Index& index)
        : index_(index), models_(index.Contract().Models), state_(models_.size(), kUnvisited) {}

    Layout plan() {
        layout_.slot.assign(models_.size(), npos);
        for (std::size_t p = 0; p < models_.size(); ++p)
            if (state_[p] == kUnvisited) visit(p);
        return std::move(layout_);
    }

private:

    // chainOnStack: whether q or one of its ancestors is being visited. Such
    // a q cannot be placed above the current model, since it must come
    // after its ancestors.
    bool chainOnStack(std::size_t q) const {
        for (std::size_t steps = 0; q != npos && steps <= models_.size(); ++steps) {
            if (state_[q] == kOnStack) return true;
            q = index_.Parent(q);
        }
        return false;
    }

    // visit places p after its parent and the models its fields refer to.
    // The walk keeps its own stack, so a chain of a hundred thousand models
    // that extend one another cannot overflow the call stack.
    void visit(std::size_t root) {
        struct Frame {
            std::size_t p;
            std::size_t nextField = 0;
            bool parentDone = false;
        };
        std::vector<Frame> stack;
        auto enter = [&](std::size_t p) {
            state_[p] = kOnStack;
            stack.push_back({p});
        };
        enter(root);
        while (!stack.empty()) {
            const std::size_t depth = stack.size();
            Frame& top = stack.back();
            const std::size_t p = top.p;
            if (!top.parentDone) {
                top.parentDone = true;
                // A parent is always placed first: .extend needs its value.
                std::size_t parent = index_.Parent(p);
                if (parent != npos && state_[parent] == kUnvisited) {
                    enter(parent);
                    continue;
                }
            }
            // Entering a model grows the stack and may move its frames, so
            // the frame is reached by its index, not through `top`.
            const auto& fields = index_.Fields(p);
            while (stack.size() == depth && stack[depth - 1].nextField < fields.size()) {
                std::size_t q = target(fields[stack[depth - 1].nextField++]);
                if (q != npos && state_[q] == kUnvisited && !chainOnStack(q)) enter(q);
            }
            if (stack.size() != depth) continue;
            state_[p] = kDone;
            layout_.slot[p] = layout_.order.size();
            layout_.order.push_back(p);
            stack.pop_back();
        }
    }

    const Index& index_;
    const std::vector<ast::Model>& models_;
    std::vector<char> state_;
    Layout layout_;
};

// lazy tells whether a reference from model `from` to model `to` comes
// before the target's schema is defined.
bool lazy(const Layout& layout, std::size_t from, std::size_t to) {
    return to != npos && layout.slot[to] >= layout.slot[from];
}

// appendTypeZod writes the schema of a type: a scalar's declaration, or the
// schema the plan named for the model or enum it resolves to.
void appendTypeZod(std::string& out, const Index& index, std::string_view type, const Index::TypeRef& ref,
                   bool isArray, bool lazy, ScalarsUsed& used) {
    std::string_view scalar = scalarToZod(type);
    if (isArray) out += "z.array(";
    if (!scalar.empty()) {
        out += scalar;
        used.note(type);
    } else if (lazy) {
        emitter::Append(out, "z.lazy(() => ", index.schema(ref), ")");
    } else {
        out += index.schema(ref);
    }
    if (isArray) out += ", { message: 'expected a list' })";
}

void appendFieldZod(std::string& out, const Index& index, const ast::Field& f, const Index::FieldRef& ref, bool lazy,
                    ScalarsUsed& used) {
    if (f.IsMap) {
        if (f.IsArray) out += "z.array(";
        out += "z.record(z.string(), ";
        appendTypeZod(out, index, f.MapValueType, ref.mapValue, false, lazy, used);
        out += ", { message: 'expected a map' })";
        if (f.IsArray) out += ", { message: 'expected a list' })";
        return;
    }
    appendTypeZod(out, index, f.Type, ref.type, f.IsArray, lazy, used);
}

// appendDefault writes a field default as a TypeScript value.
void appendDefault(std::string& out, std::string_view text) {
    if (!text.empty() && text[0] == '"') {
        while (!text.empty() && text.front() == '"') text.remove_prefix(1);
        while (!text.empty() && text.back() == '"') text.remove_suffix(1);
        tshelpers::AppendQuoted(out, text);
    } else if (text == "true" || text == "false" || isNumericDefault(text)) {
        out += text;
    } else {
        tshelpers::AppendQuoted(out, text);
    }
}

}  // namespace

bool isNumericDefault(std::string_view text) {
    if (!text.empty() && text[0] == '-') text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.')) return false;
    return true;
}

std::string normaliseDefault(std::string_view text) {
    std::string out;
    appendDefault(out, text);
    return out;
}

std::string zodSchemasFile(const Index& index) {
    const auto& contract = index.Contract();
    const Layout layout = Planner(index).plan();

    // Which schemas are referred to lazily, and so carry a type annotation.
    std::vector<char> annotated(contract.Models.size(), 0);
    bool anyLazy = false;
    for (std::size_t p : layout.order) {
        for (const auto& f : index.Fields(p)) {
            if (lazy(layout, p, target(f))) {
                annotated[target(f)] = 1;
                anyLazy = true;
            }
        }
    }
    // The annotation names the model's interface, which exists only when
    // some module's types file declares it.
    // So does the output type of a model with a field named __proto__.
    bool protoFields = false;
    for (const auto& m : contract.Models)
        for (const auto& f : m.Fields) protoFields |= f.Name == "__proto__";
    std::vector<char> declared;
    if (anyLazy || protoFields) {
        declared.assign(contract.Models.size(), 0);
        for (const auto& module : contract.Modules)
            for (std::size_t p : index.reach(module).models) declared[p] = 1;
    }
    bool importTypes = false;
    for (std::size_t p = 0; p < annotated.size(); ++p) importTypes |= annotated[p] && declared[p];
    if (protoFields) {
        for (std::size_t p = 0; p < contract.Models.size(); ++p) {
            if (!declared[p]) continue;
            for (const auto& f : contract.Models[p].Fields) importTypes |= f.Name == "__proto__";
        }
    }

    std::size_t fieldCount = 0;
    for (const auto& m : contract.Models) fieldCount += m.Fields.size();
    // The schemas render first; the scalar declarations they use go above them.
    std::string out;
    out.reserve(96 * contract.Enums.size() + 64 * contract.Models.size() + 48 * fieldCount);
    ScalarsUsed used;

    for (std::size_t ei = 0; ei < contract.Enums.size(); ++ei) {
        const ast::Enum& e = contract.Enums[ei];
        tshelpers::AppendDocComment(out, e.Description);
        emitter::Append(out, "export const ", index.names().enumSchemas[ei], " = z.enum([");
        for (std::size_t i = 0; i < e.Values.size(); ++i) {
            if (i > 0) out += ", ";
            tshelpers::AppendQuoted(out, e.Values[i]);
        }
        out += "], { message: ";
        tshelpers::AppendQuoted(out, "expected " + e.Name);
        out += " });\n\n";
    }

    // A schema typed by annotation, or one that reads its input through
    // ownFields, is no longer a ZodObject, so a model that extends it joins
    // its own fields with .and() instead of .extend().
    // A child that makes an inherited required field optional must
    // .extend its parent's object, since .and() would still require the
    // field: an annotated parent then builds its schema from an object of
    // its own (<M>SchemaObject), which such children extend.
    // objectOf: the ZodObject a child extends, by model position; "" for none.
    std::vector<std::string_view> objectOf(contract.Models.size());
    std::vector<char> loosenedChild(contract.Models.size(), 0);
    for (std::size_t c = 0; c < contract.Models.size(); ++c)
        if (!index.loosened()[c].empty() && index.Parent(c) != npos) loosenedChild[index.Parent(c)] = 1;
    // A model with a field named __proto__, its own or inherited, has a
    // <M>SchemaFields in the plan: its schema validates the field as
    // kProtoKey there and then gives it its name; a child joins its fields
    // to the parent's <M>SchemaFields, since Zod drops a __proto__ key where
    // .and() merges.
    const auto& schemaFields = index.names().modelSchemaFields;
    auto withProto = [&](std::size_t p) { return !schemaFields[p].empty(); };
    bool anyOwn = false, anyProto = false;
    for (std::size_t p : layout.order) {
        const ast::Model& m = contract.Models[p];
        const std::size_t parent = index.Parent(p);
        bool own = false;
        for (const auto& f : m.Fields) own |= inherited(f.Name);
        anyOwn |= own;
        anyProto |= withProto(p);
        tshelpers::AppendDocComment(out, m.Description);
        const bool viaAnd = parent != npos && objectOf[parent].empty();
        const bool split = annotated[p] && loosenedChild[p] && !own && !withProto(p) && !viaAnd;
        if (withProto(p)) emitter::Append(out, "const ", schemaFields[p], " = ");
        if (split) emitter::Append(out, "const ", index.names().modelSchemaObject[p], " = ");
        auto appendHead = [&] {
            emitter::Append(out, "export const ", index.names().modelSchemas[p]);
            if (annotated[p]) {
                // Zod 3 and 4 both read ZodType<Output, any, any>; the input
                // type is left open because defaults make fields optional there.
                if (declared[p])
                    emitter::Append(out, ": z.ZodType<types.", m.Name, ", any, any>");
                else
                    out += ": z.ZodTypeAny";
            }
            out += " = ";
        };
        if (!withProto(p) && !split) appendHead();
        if (own) out += "z.preprocess(ownFields, ";
        if (viaAnd) {
            emitter::Append(out, withProto(parent) ? schemaFields[parent] : index.names().modelSchemas[parent],
                            ".and(z.object({\n");
        } else if (parent != npos) {
            emitter::Append(out, objectOf[parent], ".extend({\n");
        } else {
            out += "z.object({\n";
        }
        if (split)
            objectOf[p] = index.names().modelSchemaObject[p];
        else if (!annotated[p] && !viaAnd && !own && !withProto(p))
            objectOf[p] = index.names().modelSchemas[p];
        const auto refs = index.Fields(p);
        for (std::size_t i = 0; i < m.Fields.size(); ++i) {
            const ast::Field& f = m.Fields[i];
            out += "  ";
            if (f.Name == "__proto__")
                tshelpers::AppendQuoted(out, kProtoKey);
            else
                out += f.Name;
            out += ": ";
            appendFieldZod(out, index, f, refs[i], lazy(layout, p, target(refs[i])), used);
            if (!f.Default.empty()) {
                out += ".default(";
                appendDefault(out, f.Default);
                out += ')';
            } else if (f.Optional) {
                out += ".optional()";
            }
            out += ",\n";
        }
        // A model's own object carries the message; one made by .extend
        // keeps its parent's.
        constexpr std::string_view kObject = "}, { message: 'expected an object' }";
        if (viaAnd)
            emitter::Append(out, kObject, "))");
        else if (m.Extends.empty())
            emitter::Append(out, kObject, ")");
        else
            out += "})";
        if (own) out += ')';
        if (split) {
            out += ";\n";
            appendHead();
            out += index.names().modelSchemaObject[p];
        }
        if (withProto(p)) {
            out += ";\n";
            appendHead();
            out += schemaFields[p];
            if (declared[p])
                emitter::Append(out, ".transform((v): types.", m.Name, " => protoField(v))");
            else
                out += ".transform(protoField)";
        }
        out += ";\n\n";
    }
    std::string head(kBanner);
    head.reserve(head.size() + 2048 + out.size());
    head += "import { z } from 'zod';\n";
    if (importTypes) head += "import type * as types from '../types';\n";
    if (std::none_of(std::begin(used.any), std::end(used.any), [](bool b) { return b; })) head += '\n';
    appendScalarDecls(head, used);
    if (anyOwn) {
        head += emitter::RuntimeFile("node", "ownFields.ts");
        if (anyProto) {
            head += '\n';
            head += emitter::RuntimeFile("node", "protoField.ts");
        }
        head += '\n';
    }
    head += out;
    return head;
}

Status emitZodSchemas(const Index& index, emitter::OutputSink& sink) {
    return sink.Write("schemas/schemas.ts", zodSchemasFile(index));
}

}  // namespace zarn::node
