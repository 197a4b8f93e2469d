// internal/models/types.go: every enum and model of the contract as Go types.
#include "backends/go/go.h"
#include <cstdlib>

#include "emitter/runtime_files.h"
#include "emitter/text.h"

namespace zarn::go {
namespace {

void writeEnum(codegen::Writer& w, const ast::Enum& e, const GoNames& names) {
    const std::string name = names.Type(e.Name);
    w.Writeln("// " + name + " is an enumeration of allowed values.");
    w.Writeln("type " + name + " string");
    w.BlankLine();
    w.WriteBlock("const (", ")", [&] {
        for (std::size_t i = 0; i < e.Values.size(); ++i)
            w.Writeln(names.EnumConst(e, i) + " " + name + " = " + goQuote(e.Values[i]));
    });
    w.BlankLine();
}

void writeModel(codegen::Writer& w, const ast::Model& m, const GoTypes& types) {
    const GoNames& names = types.Names();
    w.Writeln("// " + names.Type(m.Name) + " is a generated data model.");
    w.WriteBlock("type " + names.Type(m.Name) + " struct {", "}", [&] {
        if (!m.Extends.empty()) w.Writeln(names.Type(m.Extends));
        for (const auto& f : m.Fields) w.Writeln(names.Field(f) + " " + types.Field(f) + " " + goJSONTag(f));
    });
}

}  // namespace

std::string goRuntime(std::string_view name) {
    const std::string_view text = emitter::RuntimeFile("go", name);
    std::size_t imports = text.find("\nimport (");
    std::size_t body = imports == std::string_view::npos ? std::string_view::npos : text.find("\n)\n\n", imports);
    if (body == std::string_view::npos) std::abort();  // a runtime file without its import block
    return std::string(text.substr(body + 4));
}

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

std::string typesFile(const ast::AST& contract, const GoTypes& types) {
    codegen::Writer body("\t");
    for (const auto& e : contract.Enums) writeEnum(body, e, types.Names());
    for (const auto& m : contract.Models) {
        writeModel(body, m, types);
        body.BlankLine();
    }
    // The time package is imported when a written type uses it.
    codegen::ImportManager imports;
    if (body.Bytes().find("time.Time") != std::string::npos) imports.Add("time", codegen::GroupStdlib);
    return goFileHead("models", imports) + body.Bytes();
}

}  // namespace zarn::go
