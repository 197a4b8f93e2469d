// Models and enums: one file each under models/.
//
// A model is a record, unless another model extends it or it extends one:
// records cannot be extended, so both ends of an inheritance are classes with
// public fields, which serialise with the fields they inherit. Every field
// carries the contract's name on the wire (@JsonProperty where the Java name
// differs), required fields are @NotNull, date, date-time and uuid texts
// carry a pattern, nested models are @Valid, and defaults are filled in
// when a value is absent. Absent optional fields stay off the wire. The
// annotations serve code that validates models itself; the controllers read
// requests through the contract's stricter checks (runtime/Checks.java).
#include <algorithm>
#include <string>
#include <vector>

#include "backends/java/java.h"
#include "support/goquote.h"

namespace zarn::java {
namespace {

// Simple names a model file may import; a model of the same name is written
// with its package there.
NameSet modelFileTaken() {
    return {"JsonCreator", "JsonValue", "JsonInclude", "JsonProperty", "Valid", "NotNull", "Pattern", "List", "Map"};
}

constexpr const char* kDatePattern =
    "@Pattern(regexp = \"\\\\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\\\\d|3[01])\", message = \"must be a date "
    "(YYYY-MM-DD)\")";
constexpr const char* kDateTimePattern =
    "@Pattern(regexp = \"\\\\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\\\\d|3[01])[Tt]([01]\\\\d|2[0-3]):[0-5]\\\\d:[0-5]"
    "\\\\d(\\\\.\\\\d+)?([Zz]|[+-]([01]\\\\d|2[0-3]):[0-5]\\\\d)\", message = \"must be a date-time with a time "
    "zone\")";
constexpr const char* kUuidPattern =
    "@Pattern(regexp = \"[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\", message = "
    "\"must be a UUID\")";

// textPattern is the check of a text scalar (date, datetime, uuid), or null.
const char* textPattern(std::string_view type) {
    if (type == "date") return kDatePattern;
    if (type == "datetime") return kDateTimePattern;
    if (type == "uuid") return kUuidPattern;
    return nullptr;
}

// One field as the generator sees it.
struct FieldPlan {
    const ast::Field* F;
    std::string Name;         // Java name
    std::string Annotations;  // in front of the declaration, each followed by a space
    std::string Type;
    std::string Default;      // Java expression, or empty
};

struct Imports {
    bool property = false, valid = false, notNull = false, pattern = false, list = false, map = false;
};

// inheritedNames gives the Java names of every field a model inherits, the
// root's first.
InheritedNames inheritedNames(const JavaContract& c, const ast::Model& m) {
    std::vector<const ast::Model*> chain;
    NameSet seen{m.Name};
    for (std::string parent = m.Extends; !parent.empty() && seen.insert(parent).second;) {
        auto it = c.ModelByName.find(parent);
        if (it == c.ModelByName.end()) break;
        chain.push_back(it->second);
        parent = it->second->Extends;
    }
    InheritedNames names;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto own = javaFieldNames(**it, names);
        for (std::size_t i = 0; i < own.size(); ++i) names.emplace((*it)->Fields[i].Name, own[i]);
    }
    return names;
}

// allFieldNames gives the Java field names of every model of the contract,
// by position. Each model's names depend on everything its ancestors
// declare, so the inheritance forest is walked once from its roots, the
// ancestors' names kept in one table that grows on the way down and shrinks
// on the way back. Models the walk cannot reach (rings, or a contract with
// two models of one name) take the slow path through inheritedNames.
std::vector<std::vector<std::string>> allFieldNames(const JavaContract& c) {
    const auto& models = c.Ast.Models;
    const std::size_t n = models.size();
    auto indexOf = [&](const ast::Model* m) { return static_cast<std::size_t>(m - models.data()); };

    std::vector<std::vector<std::string>> out(n);
    std::vector<bool> done(n, false);
    if (c.ModelByName.size() == n) {
        std::vector<std::vector<std::size_t>> children(n);
        std::vector<std::size_t> roots;
        for (std::size_t i = 0; i < n; ++i) {
            auto it = models[i].Extends.empty() ? c.ModelByName.end() : c.ModelByName.find(models[i].Extends);
            if (it == c.ModelByName.end()) roots.push_back(i);
            else children[indexOf(it->second)].push_back(i);
        }
        InheritedNames inherited;
        NameSet inheritedJava;
        struct Frame {
            std::size_t model, next = 0;
            std::vector<const std::string*> added;  // contract names this model put in the table
        };
        std::vector<Frame> stack;
        auto enter = [&](std::size_t i) {
            const ast::Model& m = models[i];
            out[i] = javaFieldNames(m, inherited, inheritedJava);
            done[i] = true;
            Frame f{i, 0, {}};
            if (!children[i].empty())  // a leaf's names reach no one
                for (std::size_t k = 0; k < m.Fields.size(); ++k)
                    if (inherited.emplace(m.Fields[k].Name, out[i][k]).second) {
                        inheritedJava.insert(out[i][k]);
                        f.added.push_back(&m.Fields[k].Name);
                    }
            stack.push_back(std::move(f));
        };
        for (std::size_t root : roots) {
            enter(root);
            while (!stack.empty()) {
                Frame& top = stack.back();
                if (top.next < children[top.model].size()) {
                    enter(children[top.model][top.next++]);
                    continue;
                }
                for (const std::string* name : top.added) {
                    auto it = inherited.find(*name);
                    inheritedJava.erase(it->second);
                    inherited.erase(it);
                }
                stack.pop_back();
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!done[i]) out[i] = javaFieldNames(models[i], inheritedNames(c, models[i]));
    return out;
}

std::vector<FieldPlan> planFields(const JavaContract& c, const ast::Model& m, const std::vector<std::string>& javaNames,
                                  const TypeNames& names, Imports& imp) {
    std::vector<FieldPlan> out;
    for (std::size_t i = 0; i < m.Fields.size(); ++i) {
        const ast::Field& f = m.Fields[i];
        FieldPlan p{&f, javaNames[i], "", "", ""};
        if (p.Name != f.Name) {
            p.Annotations += "@JsonProperty(" + javaString(f.Name) + ") ";
            imp.property = true;
        }
        if (!f.Optional) {
            p.Annotations += "@NotNull ";
            imp.notNull = true;
        }
        const std::string& element = f.IsMap ? f.MapValueType : f.Type;
        const char* pattern = textPattern(element);
        bool nested = c.Models.count(element) > 0;
        if (nested) imp.valid = true;
        if (pattern != nullptr) imp.pattern = true;
        if (f.IsArray && !f.IsMap) imp.list = true;
        if (f.IsMap) {
            imp.map = true;
            if (f.IsArray) imp.list = true;
        }
        if (f.IsArray || f.IsMap) {
            std::string note;
            if (pattern != nullptr) note = pattern;
            if (nested) note = "@Valid";
            p.Type = names.Field(f, note);
        } else {
            if (pattern != nullptr) p.Annotations += std::string(pattern) + " ";
            if (nested) p.Annotations += "@Valid ";
            p.Type = names.Field(f);
        }
        auto en = c.Enums.find(f.Type);
        p.Default = javaDefault(f, names, en == c.Enums.end() ? nullptr : en->second);
        if (en != c.Enums.end() && !p.Default.empty()) {
            // A field named like the enum would be read in its place (Role.ADMIN
            // beside a field role spelt Role): such a default names the package.
            const std::string simple = names.Ref(en->first);
            bool shadowed = std::find(javaNames.begin(), javaNames.end(), simple) != javaNames.end();
            if (!shadowed && !m.Extends.empty())
                for (const auto& [contract, java] : inheritedNames(c, m)) shadowed = shadowed || java == simple;
            if (shadowed && simple.find('.') == std::string::npos) p.Default.insert(0, kModelsPackage + ".");
        }
        out.push_back(std::move(p));
    }
    return out;
}

std::string importLines(const Imports& imp, const TypeNames& names) {
    std::string s = "import com.fasterxml.jackson.annotation.JsonInclude;\n";
    if (imp.property) s += "import com.fasterxml.jackson.annotation.JsonProperty;\n";
    if (imp.valid) s += "import jakarta.validation.Valid;\n";
    if (imp.notNull) s += "import jakarta.validation.constraints.NotNull;\n";
    if (imp.pattern) s += "import jakarta.validation.constraints.Pattern;\n";
    if (imp.list && names.UtilImported("List")) s += "import java.util.List;\n";
    if (imp.map && names.UtilImported("Map")) s += "import java.util.Map;\n";
    return s;
}

constexpr std::string_view kOptional = " // optional, may be null";

}  // namespace

JavaContract::JavaContract(const ast::AST& contract) : Ast(contract) {
    for (const auto& m : contract.Models) {
        Types.insert(m.Name);
        Models.insert(m.Name);
        ModelByName[m.Name] = &m;
        if (!m.Extends.empty()) Extended.insert(m.Extends);
    }
    for (const auto& e : contract.Enums) {
        Types.insert(e.Name);
        Enums.emplace(e.Name, &e);
    }
}

std::string renderEnum(const JavaContract& contract, const ast::Enum& e) {
    TypeNames names(contract.Types, modelFileTaken(), true);
    const std::string str = names.Lang("String");
    std::string s = kBanner;
    s += "package " + kModelsPackage + ";\n\n";
    s += "import com.fasterxml.jackson.annotation.JsonCreator;\n";
    s += "import com.fasterxml.jackson.annotation.JsonValue;\n\n";
    if (!e.Description.empty()) s += "/** " + javaDoc(e.Description) + " */\n";
    s += "public enum " + e.Name + " {\n";
    auto constants = javaEnumConstants(e);
    for (std::size_t i = 0; i < e.Values.size(); ++i)
        s += "    " + constants[i] + "(" + javaString(e.Values[i]) + ")" + (i + 1 < e.Values.size() ? "," : ";") + "\n";
    if (e.Values.empty()) s += "    ;\n";
    s += "\n    private final " + str + " value;\n\n";
    s += "    " + e.Name + "(" + str + " value) { this.value = value; }\n\n";
    s += "    @JsonValue\n";
    s += "    public " + str + " getValue() { return value; }\n\n";
    s += "    @JsonCreator\n";
    s += "    public static " + e.Name + " fromValue(" + str + " value) {\n";
    s += "        for (" + e.Name + " e : values()) {\n";
    s += "            if (e.value.equals(value)) return e;\n";
    s += "        }\n";
    s += "        throw new " + names.Lang("IllegalArgumentException") + "(" + javaString("Unknown " + e.Name + ": ") +
         " + value);\n";
    s += "    }\n";
    s += "}\n";
    return s;
}

std::string renderModel(const JavaContract& contract, const ast::Model& m, const std::vector<std::string>& javaNames) {
    TypeNames names(contract.Types, modelFileTaken(), true);
    const bool asClass = contract.Extended.count(m.Name) > 0 || !m.Extends.empty();

    Imports imp;
    auto fields = planFields(contract, m, javaNames, names, imp);

    std::string s = kBanner;
    s += "package " + kModelsPackage + ";\n\n";
    s += importLines(imp, names) + "\n";
    if (!m.Description.empty()) s += "/** " + javaDoc(m.Description) + " */\n";
    s += "@JsonInclude(JsonInclude.Include.NON_NULL)\n";
    if (asClass) {
        s += "public class " + m.Name;
        if (!m.Extends.empty()) s += " extends " + names.Ref(m.Extends);
        s += " {\n";
        for (const auto& f : fields) {
            s += "    " + f.Annotations + "public " + f.Type + " " + f.Name;
            if (!f.Default.empty()) s += " = " + f.Default;
            s += ";";
            if (f.F->Optional) s += kOptional;
            s += "\n";
        }
        s += "}\n";
        return s;
    }
    s += "public record " + m.Name + "(\n";
    bool anyDefault = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& f = fields[i];
        s += "    " + f.Annotations + f.Type + " " + f.Name;
        if (i + 1 < fields.size()) s += ",";
        if (f.F->Optional) s += kOptional;
        s += "\n";
        anyDefault = anyDefault || !f.Default.empty();
    }
    if (!anyDefault) {
        s += ") {}\n";
        return s;
    }
    // Jackson builds a record through its canonical constructor, so an
    // absent value arrives here as null and takes the contract's default.
    s += ") {\n";
    s += "    public " + m.Name + " {\n";
    for (const auto& f : fields)
        if (!f.Default.empty()) s += "        if (" + f.Name + " == null) " + f.Name + " = " + f.Default + ";\n";
    s += "    }\n";
    s += "}\n";
    return s;
}

std::string renderModel(const JavaContract& contract, const ast::Model& m) {
    return renderModel(contract, m, javaFieldNames(m, inheritedNames(contract, m)));
}

namespace {

// checkOwnImports rejects a type file that imports a name the type it
// declares takes (the annotation NotNull in the file of the record NotNull):
// the two cannot share the file. Other files refer to such a type with its
// package.
Status checkOwnImports(std::string_view kind, const std::string& name, const std::string& text) {
    const std::string tail = "." + name + ";";
    std::size_t at = 0;
    while ((at = text.find("\nimport ", at)) != std::string::npos) {
        ++at;
        const std::size_t end = text.find('\n', at);
        const std::string_view line = std::string_view(text).substr(at, end - at);
        if (line.size() > tail.size() && line.substr(line.size() - tail.size()) == tail) {
            return errorf("{} {} cannot be declared in Java: its file imports {}; rename it", kind, quote(name),
                          line.substr(7, line.size() - 8));
        }
    }
    return ok();
}

}  // namespace

Status emitModels(const JavaContract& contract, emitter::OutputSink& out) {
    for (const auto& e : contract.Ast.Enums) {
        std::string text = renderEnum(contract, e);
        if (auto st = checkOwnImports("enum", e.Name, text); !st.ok()) return st;
        if (auto st = out.Write("models/" + e.Name + ".java", std::move(text)); !st.ok())
            return wrap(st.error(), "enum {}", e.Name);
    }
    const auto javaNames = allFieldNames(contract);
    for (std::size_t i = 0; i < contract.Ast.Models.size(); ++i) {
        const ast::Model& m = contract.Ast.Models[i];
        std::string text = renderModel(contract, m, javaNames[i]);
        if (auto st = checkOwnImports("model", m.Name, text); !st.ok()) return st;
        if (auto st = out.Write("models/" + m.Name + ".java", std::move(text)); !st.ok())
            return wrap(st.error(), "model {}", m.Name);
    }
    return ok();
}

}  // namespace zarn::java
