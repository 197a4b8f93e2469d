// runtime/Checks.java: the contract's checks of a request, built on Wire.
//   model_<Model>(value, path, out)   a JSON value against the model: every
//                                     field, own and inherited (fields_<Model>
//                                     down the lineage), each problem under
//                                     its wire path
//   query_<Model>(query, out)         the model's fields read from a query
//                                     string (params_<Model>), as a tree for
//                                     Wire.convert
//   enum_<Enum>                       the check of the enum's values
// Only texts of the contract appear in the file, never a model's class, so
// no contract name can clash with what it imports.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "backends/java/java.h"
#include "contract/scalars.h"

namespace zarn::java {
namespace {

// Inheritance as the checks see it. Each model checks its own fields and
// hands the rest to its parent's; a field the model redeclares is checked
// by the model alone (it may be optional where the parent's is required), so
// the parent is told to skip it. Walked once from the roots, a table of
// which models declare each name growing on the way down.
struct Lineage {
    std::vector<bool> callsParent;                 // the parent was reached and is no ring
    std::vector<std::vector<std::string>> adds;    // own names an ancestor declares too
    std::vector<NameSet> guarded;                  // own names a descendant redeclares
};

Lineage lineage(const JavaContract& c) {
    const auto& models = c.Ast.Models;
    const std::size_t n = models.size();
    Lineage out{std::vector<bool>(n, false), std::vector<std::vector<std::string>>(n), std::vector<NameSet>(n)};
    auto indexOf = [&](const ast::Model* m) { return static_cast<std::size_t>(m - models.data()); };
    std::vector<std::vector<std::size_t>> children(n);
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < n; ++i) {
        auto it = models[i].Extends.empty() ? c.ModelByName.end() : c.ModelByName.find(models[i].Extends);
        if (it == c.ModelByName.end() || indexOf(it->second) == i) roots.push_back(i);
        else children[indexOf(it->second)].push_back(i);
    }
    std::unordered_map<std::string, std::vector<std::size_t>> declaring;
    struct Frame {
        std::size_t model, next = 0;
    };
    std::vector<Frame> stack;
    auto enter = [&](std::size_t i, bool child) {
        out.callsParent[i] = child;
        for (const auto& f : models[i].Fields) {
            auto& who = declaring[f.Name];
            if (!who.empty()) {
                out.guarded[who.back()].insert(f.Name);
                out.adds[i].push_back(f.Name);
            }
            who.push_back(i);
        }
        stack.push_back({i, 0});
    };
    for (std::size_t root : roots) {
        enter(root, false);
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < children[top.model].size()) {
                enter(children[top.model][top.next++], true);
                continue;
            }
            for (const auto& f : models[top.model].Fields) declaring[f.Name].pop_back();
            stack.pop_back();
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
    const Lineage line = lineage(c);
    NameSet emitted;
    // skipTo is how a model hands the names it declares itself to its parent.
    auto skipTo = [&](std::size_t i) {
        if (line.adds[i].empty()) return std::string("skip");
        std::vector<std::string> names;
        for (const auto& n : line.adds[i]) names.push_back(javaString(n));
        return "Wire.union(skip, " + emitter::Join(names, ", ") + ")";
    };
    for (std::size_t i = 0; i < c.Ast.Models.size(); ++i) {
        const ast::Model& m = c.Ast.Models[i];
        if (!emitted.insert(m.Name).second) continue;
        s += "\n    public static void model_" + m.Name + "(JsonNode value, String path, Wire.Problems out) {\n";
        s += "        if (Wire.object(value, path, " + javaString(m.Name) + ", out)) fields_" + m.Name +
             "(value, path, out, Set.of());\n";
        s += "    }\n\n";
        s += "    static void fields_" + m.Name + "(JsonNode value, String path, Wire.Problems out, Set<String> skip) {\n";
        for (const auto& f : m.Fields) {
            s += line.guarded[i].count(f.Name) > 0 ? "        if (!skip.contains(" + javaString(f.Name) + ")) "
                                                   : std::string("        ");
            s += "Wire.field(value, path, " + javaString(f.Name) + ", " + (required(f) ? "true" : "false") + ", " +
                 fieldCheck(c, f) + ", out);\n";
        }
        if (line.callsParent[i]) s += "        fields_" + m.Extends + "(value, path, out, " + skipTo(i) + ");\n";
        s += "    }\n";
    }
    const NameSet queries = queryModels(c);
    // The query readers follow the same lineage as the checks, from each
    // query model up: only the models some query reaches are written.
    NameSet readers;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < c.Ast.Models.size(); ++i) {
        if (queries.count(c.Ast.Models[i].Name) == 0) continue;
        for (std::size_t at = i;;) {
            const ast::Model& m = c.Ast.Models[at];
            if (c.ModelByName.at(m.Name) != &m || !readers.insert(m.Name).second) break;
            order.push_back(at);
            if (!line.callsParent[at]) break;
            at = static_cast<std::size_t>(c.ModelByName.at(m.Extends) - c.Ast.Models.data());
        }
    }
    std::sort(order.begin(), order.end());
    for (std::size_t i : order) {
        const ast::Model& m = c.Ast.Models[i];
        if (queries.count(m.Name) > 0) {
            s += "\n    public static ObjectNode query_" + m.Name + "(Map<String, String[]> query, Wire.Problems out) {\n";
            s += "        ObjectNode tree = Wire.tree();\n";
            s += "        params_" + m.Name + "(query, tree, out, Set.of());\n";
            s += "        return tree;\n";
            s += "    }\n";
        }
        s += "\n    static void params_" + m.Name +
             "(Map<String, String[]> query, ObjectNode tree, Wire.Problems out, Set<String> skip) {\n";
        for (const auto& f : m.Fields) {
            const std::string name = javaString(f.Name);
            const std::string req = required(f) ? "true" : "false";
            s += line.guarded[i].count(f.Name) > 0 ? "        if (!skip.contains(" + name + ")) " : std::string("        ");
            if (f.IsArray) {
                // One key per item; an item that is a map travels as JSON.
                const std::string kind = f.IsMap ? "Wire.Kind.JSON" : queryKind(c, f.Type);
                const std::string check =
                    f.IsMap ? "Wire.map(" + elementCheck(c, f.MapValueType) + ")" : elementCheck(c, f.Type);
                s += "Wire.params(query, " + name + ", " + req + ", " + kind + ", " + check + ", tree, out);\n";
            } else {
                const std::string kind = f.IsMap ? "Wire.Kind.JSON" : queryKind(c, f.Type);
                s += "Wire.param(query, " + name + ", " + req + ", " + kind + ", " + fieldCheck(c, f) + ", tree, out);\n";
            }
        }
        if (line.callsParent[i]) s += "        params_" + m.Extends + "(query, tree, out, " + skipTo(i) + ");\n";
        s += "    }\n";
    }
    s += "}\n";
    return out.Write("runtime/Checks.java", std::move(s));
}

}  // namespace zarn::java
