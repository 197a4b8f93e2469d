// runtime/Checks.java: the contract's checks of a request, built on Wire.
//   model_<Model>(value, path, out)   a JSON value against the model: every
//                                     field, own and inherited, each problem
//                                     under its wire path
//   query_<Model>(query, out)         the model's fields read from a query
//                                     string, as a tree for Wire.convert
//   enum_<Enum>                       the check of the enum's values
// Only texts of the contract appear in the file, never a model's class, so
// no contract name can clash with what it imports.
#include <string>
#include <vector>

#include "backends/java/java.h"
#include "contract/scalars.h"

namespace zarn::java {
namespace {

// ownAndInherited lists a model's fields, the root's first; a field that
// redeclares an inherited one takes its place.
std::vector<const ast::Field*> ownAndInherited(const JavaContract& c, const ast::Model& m) {
    std::vector<const ast::Model*> chain{&m};
    NameSet seen{m.Name};
    for (std::string parent = m.Extends; !parent.empty() && seen.insert(parent).second;) {
        auto it = c.ModelByName.find(parent);
        if (it == c.ModelByName.end()) break;
        chain.push_back(it->second);
        parent = it->second->Extends;
    }
    std::vector<const ast::Field*> out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const auto& f : (*it)->Fields) {
            bool replaced = false;
            for (auto& have : out)
                if (have->Name == f.Name) {
                    have = &f;
                    replaced = true;
                }
            if (!replaced) out.push_back(&f);
        }
    }
    return out;
}

// elementCheck is the Java expression of the check of one value of type t.
std::string elementCheck(const JavaContract& c, const std::string& t) {
    if (auto s = ast::ParseScalar(t)) {
        switch (*s) {
            case ast::Scalar::String: return "Wire::string";
            case ast::Scalar::Int: return "Wire::integer";
            case ast::Scalar::Float: return "Wire::number";
            case ast::Scalar::Bool: return "Wire::bool";
            case ast::Scalar::Date: return "Wire::date";
            case ast::Scalar::DateTime: return "Wire::dateTime";
            case ast::Scalar::Uuid: return "Wire::uuid";
        }
    }
    if (c.Enums.count(t) > 0) return "enum_" + t;
    if (c.Models.count(t) > 0) return "Checks::model_" + t;
    return "Wire::string";
}

std::string fieldCheck(const JavaContract& c, const ast::Field& f) {
    if (f.IsMap) {
        std::string check = "Wire.map(" + elementCheck(c, f.MapValueType) + ")";
        return f.IsArray ? "Wire.list(" + check + ")" : check;
    }
    std::string check = elementCheck(c, f.Type);
    return f.IsArray ? "Wire.list(" + check + ")" : check;
}

bool required(const ast::Field& f) { return !f.Optional && f.Default.empty(); }

// queryKind: how a query value of type t is read before its check.
std::string queryKind(const JavaContract& c, const std::string& t) {
    if (t == "int" || t == "float") return "Wire.Kind.NUMBER";
    if (t == "bool") return "Wire.Kind.BOOL";
    if (c.Models.count(t) > 0) return "Wire.Kind.JSON";
    return "Wire.Kind.TEXT";
}

// The models read from a query string: queries, and the input of a GET.
NameSet queryModels(const JavaContract& c) {
    NameSet out;
    for (const auto& module : c.Ast.Modules)
        for (const auto& a : module.Actions) {
            if (!a.Query.empty()) out.insert(a.Query);
            if (!a.Input.empty() && emitter::AsciiUpper(a.Method) == "GET") out.insert(a.Input);
        }
    return out;
}

}  // namespace

Status emitChecks(const JavaContract& c, emitter::OutputSink& out) {
    std::string s = kBanner;
    s += "package com.example.generated.runtime;\n\n";
    s += "import com.fasterxml.jackson.databind.JsonNode;\n";
    s += "import com.fasterxml.jackson.databind.node.ObjectNode;\n";
    s += "import java.util.Map;\n";
    s += "import java.util.Set;\n\n";
    s += "/** The contract's checks of request bodies and query strings. */\n";
    s += "public final class Checks {\n";
    s += "    private Checks() {}\n";
    for (const auto& e : c.Ast.Enums) {
        std::vector<std::string> values;
        NameSet seen;
        for (const auto& v : e.Values)
            if (seen.insert(v).second) values.push_back(v);
        std::vector<std::string> literals;
        for (const auto& v : values) literals.push_back(javaString(v));
        s += "\n    static final Wire.Check enum_" + e.Name + " = Wire.oneOf(" + javaString(e.Name) + ",\n";
        s += "            Set.of(" + emitter::Join(literals, ", ") + "), " + javaString(emitter::Join(values, ", ")) +
             ");\n";
    }
    for (const auto& m : c.Ast.Models) {
        s += "\n    public static void model_" + m.Name + "(JsonNode value, String path, Wire.Problems out) {\n";
        s += "        if (!Wire.object(value, path, " + javaString(m.Name) + ", out)) return;\n";
        for (const ast::Field* f : ownAndInherited(c, m)) {
            s += "        Wire.field(value, path, " + javaString(f->Name) + ", " + (required(*f) ? "true" : "false") +
                 ", " + fieldCheck(c, *f) + ", out);\n";
        }
        s += "    }\n";
    }
    const NameSet queries = queryModels(c);
    for (const auto& m : c.Ast.Models) {
        if (queries.count(m.Name) == 0) continue;
        s += "\n    public static ObjectNode query_" + m.Name + "(Map<String, String[]> query, Wire.Problems out) {\n";
        s += "        ObjectNode tree = Wire.tree();\n";
        for (const ast::Field* f : ownAndInherited(c, m)) {
            const std::string name = javaString(f->Name);
            const std::string req = required(*f) ? "true" : "false";
            if (f->IsArray) {
                // One key per item; an item that is a map travels as JSON.
                const std::string kind = f->IsMap ? "Wire.Kind.JSON" : queryKind(c, f->Type);
                const std::string check =
                    f->IsMap ? "Wire.map(" + elementCheck(c, f->MapValueType) + ")" : elementCheck(c, f->Type);
                s += "        Wire.params(query, " + name + ", " + req + ", " + kind + ", " + check + ", tree, out);\n";
            } else {
                const std::string kind = f->IsMap ? "Wire.Kind.JSON" : queryKind(c, f->Type);
                s += "        Wire.param(query, " + name + ", " + req + ", " + kind + ", " + fieldCheck(c, *f) +
                     ", tree, out);\n";
            }
        }
        s += "        return tree;\n";
        s += "    }\n";
    }
    s += "}\n";
    return out.Write("runtime/Checks.java", std::move(s));
}

}  // namespace zarn::java
