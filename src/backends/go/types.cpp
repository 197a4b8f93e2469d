// internal/models/types.go: every enum and model of the contract as Go types.
#include "backends/go/go.h"
#include "emitter/text.h"

namespace zarn::go {
namespace {

// A Go enum here is a string type with typed constants, so the constants carry the contract's
// exact spelling as their value. Go constants live in the package scope, which is why the enum's
// name goes into each constant's name. An enum without values leaves an empty block, which Go
// allows.
void writeEnum(codegen::Writer& w, const ast::Enum& e) {
    const std::string name = goTypeName(e.Name);
    w.Writeln("// " + name + " is an enumeration of allowed values.");
    w.Writeln("type " + name + " string");
    w.BlankLine();
    w.WriteBlock("const (", ")", [&] {
        for (const auto& v : e.Values) w.Writeln(goEnumConst(e.Name, v) + " " + name + " = " + goQuote(v));
    });
    w.BlankLine();
}

// Checks the members first and writes afterwards, so a model that fails adds no text to the
// writer. Errors are wrapped with the model's name, since a field name alone would not show where
// to look.
Status writeModel(codegen::Writer& w, const ast::Model& m, const GoTypes& types) {
    const std::string name = goTypeName(m.Name);
    // Every member of the struct, the embedded parent included, needs a name
    // of its own.
    NameClaims members;
    if (!m.Extends.empty()) {
        // Go names an embedded struct's member after its type. A model that extends Base therefore
        // cannot also have a field whose Go name is Base.
        if (auto st = members.Claim(goTypeName(m.Extends), "the parent " + m.Extends); !st.ok())
            return wrap(st.error(), "model {}", m.Name);
    }
    for (const auto& f : m.Fields) {
        if (auto st = members.Claim(goFieldName(f.Name), "field " + f.Name); !st.ok())
            return wrap(st.error(), "model {}", m.Name);
    }

    w.Writeln("// " + name + " is a generated data model.");
    w.WriteBlock("type " + name + " struct {", "}", [&] {
        // A type name without a field name embeds the parent, so its fields are reachable directly
        // on the child.
        if (!m.Extends.empty()) w.Writeln(goTypeName(m.Extends));
        for (const auto& f : m.Fields) w.Writeln(goFieldName(f.Name) + " " + types.Field(f) + " " + goJSONTag(f));
    });
    return ok();
}

// claimTypeNames checks that no two declarations of the models package
// share a name: types, enum constants, and the calendar-date type.
Status claimTypeNames(const ast::AST& contract, const GoTypes& types) {
    NameClaims claims;
    // The date type is declared just when the contract needs it, so otherwise its name stays free
    // for a model or enum.
    if (types.UsesDate()) {
        if (auto st = claims.Claim(types.DateType(), "the calendar-date type"); !st.ok()) return st;
    }
    for (const auto& e : contract.Enums)
        if (auto st = claims.Claim(goTypeName(e.Name), "enum " + e.Name); !st.ok()) return st;
    for (const auto& m : contract.Models)
        if (auto st = claims.Claim(goTypeName(m.Name), "model " + m.Name); !st.ok()) return st;
    // Constants share the package scope with types, so they go into the same set. This catches a
    // constant that equals a model's name as well as two values of one enum that become the same
    // Go name.
    for (const auto& e : contract.Enums) {
        for (const auto& v : e.Values) {
            if (auto st = claims.Claim(goEnumConst(e.Name, v), "enum " + e.Name + " value " + goQuote(v)); !st.ok())
                return st;
        }
    }
    return ok();
}

}  // namespace

std::string goFileHead(std::string_view package, const codegen::ImportManager& imports) {
    std::string out = emitter::Banner("//");
    out += "\npackage ";
    out += package;
    out += "\n\n";
    // Without this check a file that imports nothing would still get an extra blank line after the
    // package clause.
    if (!imports.Empty()) {
        out += imports.Format("go");
        out += "\n";
    }
    return out;
}

Result<std::string> typesFile(const ast::AST& contract, const GoTypes& types) {
    // Runs before anything is written, so a clash between declarations ends the generation of this
    // file with an error instead of Go code that does not compile.
    if (auto st = claimTypeNames(contract, types); !st.ok()) return st.error();

    codegen::Writer body("\t");
    for (const auto& e : contract.Enums) writeEnum(body, e);
    for (const auto& m : contract.Models) {
        if (auto st = writeModel(body, m, types); !st.ok()) return st.error();
        body.BlankLine();
    }
    // The time package is imported when a written type uses it.
    codegen::ImportManager imports;
    // Searches the finished body, so it has to stay after both loops. Using the text itself saves
    // a flag through writeModel, and `time` is left out when no field needs it, as Go demands.
    if (body.Bytes().find("time.Time") != std::string::npos) imports.Add("time", codegen::GroupStdlib);
    return goFileHead("models", imports) + body.Bytes();
}

}  // namespace zarn::go
