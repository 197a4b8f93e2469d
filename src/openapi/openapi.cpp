#include "openapi/openapi.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "emitter/contract_index.h"
#include "emitter/helpers.h"
#include "emitter/text.h"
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
    std::string Input;  // the request body's model; empty for none
    // The fields that travel in the query string: the query model's, and a
    // GET's input, which the client sends there.
    std::vector<const ast::Field*> QueryFields;
    std::string Status;  // the success status the servers answer
    std::string Output;
    bool OutputArray = false;
    std::vector<std::string> Middleware;  // the action's, in order, each once
    std::vector<std::string> Security;    // those the configuration maps to a scheme
};

// The names the document gives its own schemas, clear of the contract's.
struct OwnNames {
    std::string Error;   // the error body
    std::string Detail;  // one validation detail
};

// A component schema: the model or the enum declared under its name.
struct Component {
    const ast::Model* Model = nullptr;
    const ast::Enum* Enum = nullptr;
};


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

// Contract lookups the document needs, built once.
class Types {
public:
    explicit Types(const ast::AST& contract) : index_(contract) {}
    const ast::Model* Model(std::string_view name) const { return index_.FindModel(name); }
    bool IsEnum(std::string_view name) const { return index_.FindEnum(name) != nullptr; }

    // Fields lists a model's fields with the inherited ones, the root's
    // first; a field declared again by a child takes the parent's place.
    std::vector<const ast::Field*> Fields(std::string_view model) const {
        const std::size_t p = index_.ModelPos(model);
        if (p == emitter::ContractIndex::npos) return {};
        return index_.EffectiveFields(p);
    }

private:
    emitter::ContractIndex index_;
};

std::string_view oaFormat(std::string_view scalar) {
    if (scalar == "date") return "date";
    if (scalar == "datetime") return "date-time";
    if (scalar == "uuid") return "uuid";
    if (scalar == "int") return "int64";
    if (scalar == "float") return "double";
    return "";
}

// Every stack reads an int as a JSON integer within the range a double
// holds exactly, so that any JSON peer can carry it unchanged.
constexpr std::string_view kIntMax = "9007199254740991";
constexpr std::string_view kIntMin = "-9007199254740991";

// writeDefault writes a field's default as the JSON value of its type:
// numbers and booleans as such, anything else (strings, enum values) as a
// text without the contract's quotes.
void writeDefault(json::Writer& w, const ast::Field& f) {
    std::string_view d = f.Default;
    w.key("default");
    if (d.size() >= 2 && d.front() == '"' && d.back() == '"') {
        w.string(d.substr(1, d.size() - 2));
        return;
    }
    if (f.Type == "bool" && (d == "true" || d == "false")) {
        w.boolean(d == "true");
        return;
    }
    if (f.Type == "int" || f.Type == "float") {
        const std::string text(d);
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (!text.empty() && end == text.c_str() + text.size() && std::isfinite(v)) {
            if (f.Type == "int" && v == std::trunc(v) && std::fabs(v) < 9.0e15) {
                w.integer(static_cast<std::int64_t>(v));
            } else {
                char buf[64];
                auto res = std::to_chars(buf, buf + sizeof buf, v);
                w.raw(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
            }
            return;
        }
    }
    w.string(d);
}

// writeTypeSchema writes the schema of one value of a type: a scalar's
// "type" (and "format"), else a reference. With a field given, its default
// is written too; beside a reference that takes an allOf, since siblings
// of "$ref" are ignored.
void writeTypeSchema(json::Writer& w, const std::string& name, const ast::Field* withDefault = nullptr) {
    const bool hasDefault = withDefault != nullptr && !withDefault->Default.empty();
    if (!ast::isScalarType(name)) {
        if (!hasDefault) {
            writeRef(w, name);
            return;
        }
        w.beginObject();
        w.key("allOf");
        w.beginArray();
        writeRef(w, name);
        w.endArray();
        writeDefault(w, *withDefault);
        w.endObject();
        return;
    }
    w.beginObject();
    if (hasDefault) writeDefault(w, *withDefault);
    if (const std::string_view format = oaFormat(name); !format.empty()) text(w, "format", format);
    if (name == "int") {
        w.key("maximum");
        w.raw(kIntMax);
        w.key("minimum");
        w.raw(kIntMin);
    }
    text(w, "type", oaType(name));
    w.endObject();
}

void writeProperty(json::Writer& w, const ast::Field& f) {
    if (f.IsMap) {
        // Map<string, V>[] is a list of maps.
        auto map = [&] {
            w.beginObject();
            w.key("additionalProperties");
            writeTypeSchema(w, f.MapValueType);
            text(w, "type", "object");
            w.endObject();
        };
        if (!f.IsArray) {
            map();
            return;
        }
        w.beginObject();
        w.key("items");
        map();
        text(w, "type", "array");
        w.endObject();
    } else if (f.IsArray) {
        w.beginObject();
        w.key("items");
        writeTypeSchema(w, f.Type);
        text(w, "type", "array");
        w.endObject();
    } else {
        writeTypeSchema(w, f.Type, &f);
    }
}

// writeObjectSchema writes a model's own fields as an object schema. A
// field is required when it is neither optional nor filled by a default.
void writeObjectSchema(json::Writer& w, const ast::Model& m, bool withDescription) {
    std::map<std::string, const ast::Field*> props;
    std::vector<const std::string*> required;
    for (const auto& f : m.Fields) {
        props[f.Name] = &f;
        if (!f.Optional && f.Default.empty()) required.push_back(&f.Name);
    }
    w.beginObject();
    if (withDescription && !m.Description.empty()) text(w, "description", m.Description);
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

// A model that extends another is the parent's schema and its own fields.
void writeModelSchema(json::Writer& w, const ast::Model& m) {
    if (m.Extends.empty()) {
        writeObjectSchema(w, m, true);
        return;
    }
    w.beginObject();
    w.key("allOf");
    w.beginArray();
    writeRef(w, m.Extends);
    writeObjectSchema(w, m, false);
    w.endArray();
    if (!m.Description.empty()) text(w, "description", m.Description);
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

// writeQueryParameter describes one field of a query string. Models and
// maps travel as JSON texts; lists as repeated keys, the form default.
void writeQueryParameter(json::Writer& w, const Types& types, const ast::Field& f) {
    const bool asJSON = f.IsMap || types.Model(f.Type) != nullptr;
    w.beginObject();
    if (asJSON) {
        w.key("content");
        w.beginObject();
        w.key("application/json");
        w.beginObject();
        w.key("schema");
        writeProperty(w, f);
        w.endObject();
        w.endObject();
    }
    text(w, "in", "query");
    text(w, "name", f.Name);
    w.field("required", !f.Optional && f.Default.empty());
    if (!asJSON) {
        w.key("schema");
        writeProperty(w, f);
    }
    w.endObject();
}

// writeJSONContent writes a "content" member holding one JSON schema.
template <typename Schema>
void writeJSONContent(json::Writer& w, Schema&& schema) {
    w.key("content");
    w.beginObject();
    w.key("application/json");
    w.beginObject();
    w.key("schema");
    schema();
    w.endObject();
    w.endObject();
}

// writeObjectShape writes an object schema whose properties are written by
// the given functions (keys in ascending order) with the required keys.
void writeObjectShape(json::Writer& w, const std::vector<std::pair<const char*, std::function<void()>>>& props,
                      std::initializer_list<const char*> required) {
    w.beginObject();
    w.key("properties");
    w.beginObject();
    for (const auto& [key, write] : props) {
        w.key(key);
        write();
    }
    w.endObject();
    w.key("required");
    w.beginArray();
    for (const char* key : required) w.string(key);
    w.endArray();
    text(w, "type", "object");
    w.endObject();
}

void writeStringSchema(json::Writer& w) {
    w.beginObject();
    text(w, "type", "string");
    w.endObject();
}

// A validation detail: where in the request (the wire path: "tags[0]",
// "labels.a", a query parameter's name, "" for the body as a whole) and why.
void writeDetailSchema(json::Writer& w) {
    writeObjectShape(w, {{"message", [&] { writeStringSchema(w); }}, {"path", [&] { writeStringSchema(w); }}},
                     {"path", "message"});
}

// Every failure answers {"error": ...}; a validation failure adds details.
void writeErrorSchema(json::Writer& w, const OwnNames& own) {
    writeObjectShape(w,
                     {{"details",
                       [&] {
                           w.beginObject();
                           w.key("items");
                           writeRef(w, own.Detail);
                           text(w, "type", "array");
                           w.endObject();
                       }},
                      {"error", [&] { writeStringSchema(w); }}},
                     {"error"});
}

void writeErrorResponse(json::Writer& w, const OwnNames& own) {
    w.beginObject();
    writeJSONContent(w, [&] { writeRef(w, own.Error); });
    text(w, "description", "Error");
    w.endObject();
}

// writeJSONValue copies a configuration value into the document; objects
// keep their (already ascending) key order.
void writeJSONValue(json::Writer& w, const nlohmann::json& v) {
    if (v.is_object()) {
        w.beginObject();
        for (const auto& [k, item] : v.items()) {
            w.key(k);
            writeJSONValue(w, item);
        }
        w.endObject();
    } else if (v.is_array()) {
        w.beginArray();
        for (const auto& item : v) writeJSONValue(w, item);
        w.endArray();
    } else if (v.is_string()) {
        w.string(v.get<std::string>());
    } else {
        w.raw(v.dump());
    }
}

void writeOperation(json::Writer& w, const Types& types, const Operation& op) {
    w.beginObject();
    text(w, "operationId", op.OperationID);
    if (!op.Params.empty() || !op.QueryFields.empty()) {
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
        for (const ast::Field* f : op.QueryFields) writeQueryParameter(w, types, *f);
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
    w.key(op.Status);
    w.beginObject();
    if (!op.Output.empty()) {
        writeJSONContent(w, [&] {
            if (!op.OutputArray) {
                writeTypeSchema(w, op.Output);
                return;
            }
            w.beginObject();
            w.key("items");
            writeTypeSchema(w, op.Output);
            text(w, "type", "array");
            w.endObject();
        });
    }
    text(w, "description", "Success");
    w.endObject();
    // The failures the servers answer themselves: a request that does not
    // fit (400), a refusing middleware mapped to a scheme (401), a body
    // that is not JSON (415) and an unexpected failure (500). A service
    // chooses any other status: "default".
    auto error = [&](std::string_view status) {
        w.key(status);
        w.beginObject();
        w.key("$ref");
        w.string("#/components/responses/Error");
        w.endObject();
    };
    if (!op.Input.empty() || !op.QueryFields.empty()) error("400");
    if (!op.Security.empty()) error("401");
    if (!op.Input.empty()) error("415");
    error("500");
    error("default");
    w.endObject();
    if (!op.Security.empty()) {
        // Every mapped middleware runs: one requirement naming them all.
        w.key("security");
        w.beginArray();
        w.beginObject();
        std::vector<const std::string*> sorted;
        for (const auto& name : op.Security) sorted.push_back(&name);
        std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return *a < *b; });
        for (const std::string* name : sorted) {
            w.key(*name);
            w.beginArray();
            w.endArray();
        }
        w.endObject();
        w.endArray();
    }
    if (!op.Summary.empty()) text(w, "summary", op.Summary);
    w.key("tags");
    w.beginArray();
    w.string(op.Tag);
    w.endArray();
    if (!op.Middleware.empty()) {
        w.key("x-zarn-middleware");
        w.beginArray();
        for (const auto& name : op.Middleware) w.string(name);
        w.endArray();
    }
    w.endObject();
}

// ownNames picks the error schemas' names: "Error" and "ErrorDetail",
// numbered from 2 when the contract already has a type of that name.
OwnNames ownNames(const ast::AST& contract) {
    std::unordered_set<std::string> taken;
    for (const auto& m : contract.Models) taken.insert(m.Name);
    for (const auto& e : contract.Enums) taken.insert(e.Name);
    auto unique = [&](const std::string& base) {
        std::string name = base;
        for (int n = 2; taken.count(name) != 0; ++n) name = base + std::to_string(n);
        taken.insert(name);
        return name;
    };
    OwnNames own;
    own.Error = unique("Error");
    own.Detail = unique("ErrorDetail");
    return own;
}

}  // namespace

std::string_view oaType(std::string_view scalar) {
    if (scalar == "int") return "integer";
    if (scalar == "float") return "number";
    if (scalar == "bool") return "boolean";
    return "string";
}

std::string BuildOpenAPISpec(const ast::AST& contract, const config::OpenAPIConfig& options) {
    // path key -> lower-case method -> operation; a later action with the
    // same path and method replaces the earlier one.
    std::map<std::string, std::map<std::string, Operation>> paths;
    const Types types(contract);
    for (const auto& mod : contract.Modules) {
        for (const auto& a : mod.Actions) {
            const std::string full = mod.Prefix + a.Path;
            Operation op;
            op.Tag = mod.Name;
            op.OperationID = mod.Name + "_" + a.Name;
            op.Summary = a.Description;
            op.Params = pathParams(full);
            // A GET carries no body: its input travels in the query string.
            std::vector<const ast::Field*> query;
            if (a.Method == "GET") {
                if (!a.Input.empty()) query = types.Fields(a.Input);
            } else {
                op.Input = a.Input;
            }
            if (!a.Query.empty()) {
                for (const ast::Field* f : types.Fields(a.Query)) query.push_back(f);
            }
            // One parameter per name, where the name first came; a later
            // field of that name wins.
            std::unordered_map<std::string_view, std::size_t> at;
            at.reserve(query.size());
            for (const ast::Field* f : query) {
                const auto [it, fresh] = at.try_emplace(f->Name, op.QueryFields.size());
                if (fresh)
                    op.QueryFields.push_back(f);
                else
                    op.QueryFields[it->second] = f;
            }
            op.Status = a.Method == "POST" ? "201" : (a.Method == "DELETE" && a.Output.empty()) ? "204" : "200";
            op.Output = a.Output;
            op.OutputArray = a.OutputArray;
            for (const auto& name : a.Middleware) {
                if (std::find(op.Middleware.begin(), op.Middleware.end(), name) != op.Middleware.end()) continue;
                op.Middleware.push_back(name);
                if (options.Security.count(name) != 0) op.Security.push_back(name);
            }
            paths[emitter::ToOpenAPIPath(full)][emitter::AsciiLower(a.Method)] = std::move(op);
        }
    }

    // An enum named like a model replaces that model's schema.
    std::map<std::string, Component> schemas;
    for (const auto& m : contract.Models) schemas[m.Name] = Component{&m, nullptr};
    for (const auto& e : contract.Enums) schemas[e.Name] = Component{nullptr, &e};

    // The schemes of the mapped middleware some action names.
    std::map<std::string, const std::string*> schemes;
    for (const auto& [path, methods] : paths)
        for (const auto& [method, op] : methods)
            for (const auto& name : op.Security) schemes.emplace(name, &options.Security.at(name));

    const OwnNames own = ownNames(contract);
    json::Writer w;
    w.beginObject();
    w.key("components");
    w.beginObject();
    // Every operation shares the one error answer, a named schema.
    if (!paths.empty()) {
        w.key("responses");
        w.beginObject();
        w.key("Error");
        writeErrorResponse(w, own);
        w.endObject();
    }
    w.key("schemas");
    w.beginObject();
    std::map<std::string, std::function<void()>> written;
    for (const auto& [name, c] : schemas) {
        written.emplace(name, [&w, &c] {
            if (c.Enum != nullptr)
                writeEnumSchema(w, *c.Enum);
            else
                writeModelSchema(w, *c.Model);
        });
    }
    if (!paths.empty()) {
        written.emplace(own.Error, [&] { writeErrorSchema(w, own); });
        written.emplace(own.Detail, [&] { writeDetailSchema(w); });
    }
    for (const auto& [name, write] : written) {
        w.key(name);
        write();
    }
    w.endObject();
    if (!schemes.empty()) {
        w.key("securitySchemes");
        w.beginObject();
        for (const auto& [name, scheme] : schemes) {
            w.key(name);
            writeJSONValue(w, nlohmann::json::parse(*scheme));
        }
        w.endObject();
    }
    w.endObject();

    w.key("info");
    w.beginObject();
    if (!options.Description.empty()) text(w, "description", options.Description);
    text(w, "title", options.Title.empty() ? "Zarn API" : options.Title);
    text(w, "version", options.Version.empty() ? "1.0.0" : options.Version);
    w.endObject();

    text(w, "openapi", "3.0.3");

    w.key("paths");
    w.beginObject();
    for (const auto& [path, methods] : paths) {
        w.key(path);
        w.beginObject();
        for (const auto& [method, op] : methods) {
            w.key(method);
            writeOperation(w, types, op);
        }
        w.endObject();
    }
    w.endObject();
    if (!options.Servers.empty()) {
        w.key("servers");
        w.beginArray();
        for (const auto& server : options.Servers) {
            w.beginObject();
            if (!server.Description.empty()) text(w, "description", server.Description);
            text(w, "url", server.Url);
            w.endObject();
        }
        w.endArray();
    }
    w.endObject();
    return w.take();
}

}  // namespace zarn::openapi
