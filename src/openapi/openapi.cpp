#include "openapi/openapi.h"

#include <map>
#include <unordered_set>
#include <vector>

#include "emitter/helpers.h"
#include "support/jsonwriter.h"

namespace zarn::openapi {
namespace {

constexpr std::string_view kSchemaRef = "#/components/schemas/";

// Every object below is written with its keys already in ascending byte
// order; std::map (byte-wise std::string ordering) takes care of the keys
// that come from the contract.

struct Operation {
    std::string Tag;
    std::string OperationID;
    std::string Summary;
    std::vector<std::string> Params;
    std::string Input;
};

// A component schema: the model or the enum declared under its name.
struct Component {
    const ast::Model* Model = nullptr;
    const ast::Enum* Enum = nullptr;
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// pathParams lists the parameters of a full path in order. A name that
// occurs twice is listed once: an operation may not declare the same path
// parameter twice.
std::vector<std::string> pathParams(std::string_view fullPath) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (auto& p : emitter::ExtractPathParams(fullPath)) {
        if (seen.insert(p).second) out.push_back(std::move(p));
    }
    return out;
}

// text writes a string member. (Writer::field given a string literal would
// pick its bool overload.)
void text(json::Writer& w, std::string_view key, std::string_view value) {
    w.key(key);
    w.string(value);
}

void writeRef(json::Writer& w, std::string_view name) {
    w.beginObject();
    w.key("$ref");
    w.string(std::string(kSchemaRef) + std::string(name));
    w.endObject();
}

// writeTypeSchema writes S(name): a scalar's "type", else a reference.
void writeTypeSchema(json::Writer& w, const std::string& name) {
    if (!ast::isScalarType(name)) {
        writeRef(w, name);
        return;
    }
    w.beginObject();
    text(w, "type", oaType(name));
    w.endObject();
}

void writeProperty(json::Writer& w, const ast::Field& f) {
    if (f.IsMap) {
        w.beginObject();
        w.key("additionalProperties");
        writeTypeSchema(w, f.MapValueType);
        text(w, "type", "object");
        w.endObject();
    } else if (f.IsArray) {
        w.beginObject();
        w.key("items");
        writeTypeSchema(w, f.Type);
        text(w, "type", "array");
        w.endObject();
    } else {
        writeTypeSchema(w, f.Type);
    }
}

void writeModelSchema(json::Writer& w, const ast::Model& m) {
    std::map<std::string, const ast::Field*> props;
    std::vector<const std::string*> required;
    for (const auto& f : m.Fields) {
        props[f.Name] = &f;
        if (!f.Optional) required.push_back(&f.Name);
    }
    w.beginObject();
    if (!m.Description.empty()) text(w, "description", m.Description);
    w.key("properties");
    w.beginObject();
    for (const auto& [name, f] : props) {
        w.key(name);
        writeProperty(w, *f);
    }
    w.endObject();
    if (!required.empty()) {
        w.key("required");
        w.beginArray();
        for (const std::string* name : required) w.string(*name);
        w.endArray();
    }
    text(w, "type", "object");
    w.endObject();
}

void writeEnumSchema(json::Writer& w, const ast::Enum& e) {
    w.beginObject();
    w.key("enum");
    w.beginArray();
    for (const auto& v : e.Values) w.string(v);
    w.endArray();
    text(w, "type", "string");
    w.endObject();
}

void writeOperation(json::Writer& w, const Operation& op) {
    w.beginObject();
    text(w, "operationId", op.OperationID);
    if (!op.Params.empty()) {
        w.key("parameters");
        w.beginArray();
        for (const auto& p : op.Params) {
            w.beginObject();
            text(w, "in", "path");
            text(w, "name", p);
            w.field("required", true);
            w.key("schema");
            w.beginObject();
            text(w, "type", "string");
            w.endObject();
            w.endObject();
        }
        w.endArray();
    }
    if (!op.Input.empty()) {
        w.key("requestBody");
        w.beginObject();
        w.key("content");
        w.beginObject();
        w.key("application/json");
        w.beginObject();
        w.key("schema");
        writeRef(w, op.Input);
        w.endObject();
        w.endObject();
        w.field("required", true);
        w.endObject();
    }
    w.key("responses");
    w.beginObject();
    w.key("200");
    w.beginObject();
    text(w, "description", "Success");
    w.endObject();
    w.endObject();
    if (!op.Summary.empty()) text(w, "summary", op.Summary);
    w.key("tags");
    w.beginArray();
    w.string(op.Tag);
    w.endArray();
    w.endObject();
}

}  // namespace

std::string_view oaType(std::string_view scalar) {
    if (scalar == "int") return "integer";
    if (scalar == "float") return "number";
    if (scalar == "bool") return "boolean";
    return "string";
}

std::string BuildOpenAPISpec(const ast::AST& contract) {
    // path key -> lower-case method -> operation; a later action with the
    // same path and method replaces the earlier one.
    std::map<std::string, std::map<std::string, Operation>> paths;
    for (const auto& mod : contract.Modules) {
        for (const auto& a : mod.Actions) {
            const std::string full = mod.Prefix + a.Path;
            Operation op;
            op.Tag = mod.Name;
            op.OperationID = mod.Name + "_" + a.Name;
            op.Summary = a.Description;
            op.Params = pathParams(full);
            op.Input = a.Input;
            paths[emitter::ToOpenAPIPath(full)][lower(a.Method)] = std::move(op);
        }
    }

    // An enum named like a model replaces that model's schema.
    std::map<std::string, Component> schemas;
    for (const auto& m : contract.Models) schemas[m.Name] = Component{&m, nullptr};
    for (const auto& e : contract.Enums) schemas[e.Name] = Component{nullptr, &e};

    json::Writer w;
    w.beginObject();
    w.key("components");
    w.beginObject();
    w.key("schemas");
    w.beginObject();
    for (const auto& [name, c] : schemas) {
        w.key(name);
        if (c.Enum != nullptr)
            writeEnumSchema(w, *c.Enum);
        else
            writeModelSchema(w, *c.Model);
    }
    w.endObject();
    w.endObject();

    w.key("info");
    w.beginObject();
    text(w, "title", "Zarn API");
    text(w, "version", "1.0.0");
    w.endObject();

    text(w, "openapi", "3.0.3");

    w.key("paths");
    w.beginObject();
    for (const auto& [path, methods] : paths) {
        w.key(path);
        w.beginObject();
        for (const auto& [method, op] : methods) {
            w.key(method);
            writeOperation(w, op);
        }
        w.endObject();
    }
    w.endObject();
    w.endObject();
    return w.take();
}

}  // namespace zarn::openapi
