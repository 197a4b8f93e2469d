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

// The annotations a model's or enum's file uses, by their simple names and
// imported, except one the type's own name takes: that one goes by its
// package (the record NotNull marks its required fields
// @jakarta.validation.constraints.NotNull).
class Annotations {
public:
    explicit Annotations(std::string self) : self_(std::move(self)) {}
    // At spells the annotation: "@NotNull", or with its package.
    std::string At(std::string_view simple) const {
        std::string out = "@";
        if (simple == self_) {
            out += packageOf(simple);
            out += '.';
        }
        out += simple;
        return out;
    }
    // Name spells it without the "@" (JsonInclude.Include.NON_NULL).
    std::string Name(std::string_view simple) const { return At(simple).substr(1); }
    // Import is its import line, or "" where it goes by its package.
    std::string Import(std::string_view simple) const {
        if (simple == self_) return {};
        return "import " + std::string(packageOf(simple)) + "." + std::string(simple) + ";\n";
    }
    // Pattern puts a text pattern (kDatePattern, ...) under the right name.
    std::string Pattern(std::string_view pattern) const {
        return At("Pattern") + std::string(pattern.substr(std::string_view("@Pattern").size()));
    }

private:
    static std::string_view packageOf(std::string_view simple) {
        if (simple == "Valid") return "jakarta.validation";
        if (simple == "NotNull" || simple == "Pattern") return "jakarta.validation.constraints";
        return "com.fasterxml.jackson.annotation";
    }
    std::string self_;
};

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

std::vector<FieldPlan> planFields(const JavaContract& c, const ast::Model& m, const std::vector<std::string>& javaNames,
                                  const TypeNames& names, const Annotations& ann, Imports& imp) {
    std::vector<FieldPlan> out;
    for (std::size_t i = 0; i < m.Fields.size(); ++i) {
        const ast::Field& f = m.Fields[i];
        FieldPlan p{&f, javaNames[i], "", "", ""};
        if (p.Name != f.Name) {
            p.Annotations += ann.At("JsonProperty") + "(" + javaString(f.Name) + ") ";
            imp.property = true;
        }
        if (!f.Optional) {
            p.Annotations += ann.At("NotNull") + " ";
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
            if (pattern != nullptr) note = ann.Pattern(pattern);
            if (nested) note = ann.At("Valid");
            p.Type = names.Field(f, note);
        } else {
            if (pattern != nullptr) p.Annotations += ann.Pattern(pattern) + " ";
            if (nested) p.Annotations += ann.At("Valid") + " ";
            p.Type = names.Field(f);
        }
        auto en = c.Enums.find(f.Type);
        p.Default = en == c.Enums.end() ? javaDefault(f, names, nullptr)
                                        : javaDefault(f, names, en->second, c.ConstantNames(*en->second));
        if (en != c.Enums.end() && !p.Default.empty()) {
            // A field named like the enum would be read in its place (Role.ADMIN
            // beside a field role spelt Role): such a default names the package.
            const std::string simple = names.Ref(en->first);
            bool shadowed = std::find(javaNames.begin(), javaNames.end(), simple) != javaNames.end();
            NameSet seen{m.Name};
            for (std::string parent = m.Extends; !shadowed && !parent.empty() && seen.insert(parent).second;) {
                auto it = c.ModelByName.find(parent);
                if (it == c.ModelByName.end()) break;
                const auto& inherited = c.FieldNames(*it->second);
                shadowed = std::find(inherited.begin(), inherited.end(), simple) != inherited.end();
                parent = it->second->Extends;
            }
            if (shadowed && simple.find('.') == std::string::npos) p.Default.insert(0, kModelsPackage + ".");
        }
        out.push_back(std::move(p));
    }
    return out;
}

std::string importLines(const Imports& imp, const TypeNames& names, const Annotations& ann) {
    std::string s = ann.Import("JsonInclude");
    if (imp.property) s += ann.Import("JsonProperty");
    if (imp.valid) s += ann.Import("Valid");
    if (imp.notNull) s += ann.Import("NotNull");
    if (imp.pattern) s += ann.Import("Pattern");
    if (imp.list && names.UtilImported("List")) s += "import java.util.List;\n";
    if (imp.map && names.UtilImported("Map")) s += "import java.util.Map;\n";
    return s;
}

constexpr std::string_view kOptional = " // optional, may be null";

}  // namespace

std::string renderEnum(const JavaContract& contract, const ast::Enum& e) {
    TypeNames names = contract.Spell(modelFileTaken(), true);
    const std::string str = names.Lang("String");
    std::string s = kBanner;
    s += "package " + kModelsPackage + ";\n\n";
    const std::string& cls = contract.TypeName(e.Name);
    const Annotations ann(cls);
    s += ann.Import("JsonCreator") + ann.Import("JsonValue") + "\n";
    if (!e.Description.empty()) s += "/** " + javaDoc(e.Description) + " */\n";
    s += "public enum " + cls + " {\n";
    const auto& constants = contract.ConstantNames(e);
    for (std::size_t i = 0; i < e.Values.size(); ++i)
        s += "    " + constants[i] + "(" + javaString(e.Values[i]) + ")" + (i + 1 < e.Values.size() ? "," : ";") + "\n";
    if (e.Values.empty()) s += "    ;\n";
    s += "\n    private final " + str + " value;\n\n";
    s += "    " + cls + "(" + str + " value) { this.value = value; }\n\n";
    s += "    " + ann.At("JsonValue") + "\n";
    s += "    public " + str + " getValue() { return value; }\n\n";
    s += "    " + ann.At("JsonCreator") + "\n";
    s += "    public static " + cls + " fromValue(" + str + " value) {\n";
    s += "        for (" + cls + " e : values()) {\n";
    s += "            if (e.value.equals(value)) return e;\n";
    s += "        }\n";
    s += "        throw new " + names.Lang("IllegalArgumentException") + "(" + javaString("Unknown " + e.Name + ": ") +
         " + value);\n";
    s += "    }\n";
    s += "}\n";
    return s;
}

std::string renderModel(const JavaContract& contract, const ast::Model& m) {
    const std::vector<std::string>& javaNames = contract.FieldNames(m);
    TypeNames names = contract.Spell(modelFileTaken(), true);
    const bool asClass = contract.Extended.count(m.Name) > 0 || !m.Extends.empty();
    const std::string& cls = contract.TypeName(m.Name);

    Imports imp;
    const Annotations ann(cls);
    auto fields = planFields(contract, m, javaNames, names, ann, imp);

    std::string s = kBanner;
    s += "package " + kModelsPackage + ";\n\n";
    s += importLines(imp, names, ann) + "\n";
    if (!m.Description.empty()) s += "/** " + javaDoc(m.Description) + " */\n";
    s += ann.At("JsonInclude") + "(" + ann.Name("JsonInclude") + ".Include.NON_NULL)\n";
    if (asClass) {
        s += "public class " + cls;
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
    s += "public record " + cls + "(\n";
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
    s += "    public " + cls + " {\n";
    for (const auto& f : fields)
        if (!f.Default.empty()) s += "        if (" + f.Name + " == null) " + f.Name + " = " + f.Default + ";\n";
    s += "    }\n";
    s += "}\n";
    return s;
}

Status emitModels(const JavaContract& contract, emitter::OutputSink& out) {
    for (const auto& e : contract.Ast.Enums)
        if (auto st = out.Write("models/" + contract.TypeName(e.Name) + ".java", renderEnum(contract, e)); !st.ok())
            return wrap(st.error(), "enum {}", e.Name);
    for (const auto& m : contract.Ast.Models)
        if (auto st = out.Write("models/" + contract.TypeName(m.Name) + ".java", renderModel(contract, m)); !st.ok())
            return wrap(st.error(), "model {}", m.Name);
    return ok();
}

}  // namespace zarn::java
