// types/<m>.py: the typed dictionaries and literal types each module uses.
// A type is declared by the first module (in contract order) that uses it;
// later modules re-import it from there, so every type exists once.
#include <map>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "backends/python/python.h"
#include "emitter/helpers.h"
#include "emitter/type_plan.h"
#include "support/goquote.h"

namespace zarn::python {
namespace {

// What one module's file has to contain. The pointers refer into the contract and own nothing, so
// the contract must outlive this value.
struct Declared {
    std::vector<const ast::Enum*> enums;
    std::vector<const ast::Model*> models;
    // owner's file base -> names re-imported from it, in walk order.
    std::map<std::string, std::vector<std::string>> reimports;
};

// The keys are the schemas' attribute names (PyFieldAttrs), which is what the
// routes hand the services and read back from them.
void writeModel(std::string& out, const ast::Model& m, std::span<const std::string> keys, const PyNames& names) {
    if (!m.Description.empty()) {
        out += "# ";
        pyAppendCommentText(out, m.Description);
        out += '\n';
    }
    out += "class ";
    names.AppendType(out, m.Name);
    out += '(';
    if (!m.Extends.empty())
        names.AppendType(out, m.Extends);
    else
        out += "TypedDict";
    out += ", total=False):\n";
    if (m.Fields.empty()) out += "    pass\n";
    for (std::size_t i = 0; i < m.Fields.size(); ++i) {
        emitter::Append(out, "    ", keys[i], ": ");
        pyAppendFieldType(out, m.Fields[i], names);
        out += '\n';
    }
    out += '\n';
}

std::string typesFile(const ast::AST& contract, const Declared& d, const PyNames& names) {
    const PyFieldAttrs& attrs = names.Fields();
    bool anyArray = false, anyOptional = false, anyMap = false;
    for (const ast::Model* m : d.models) {
        for (const auto& f : m->Fields) {
            anyArray = anyArray || f.IsArray;
            anyOptional = anyOptional || f.Optional;
            anyMap = anyMap || f.IsMap;
        }
    }
    std::string out(kBanner);
    out.reserve(1024 + 96 * (d.enums.size() + d.models.size()));
    out += "from __future__ import annotations\n";
    if (!d.enums.empty() || !d.models.empty()) {
        out += "from typing import TypedDict";
        if (anyArray) out += ", List";
        if (anyOptional) out += ", Optional";
        if (!d.enums.empty()) out += ", Literal";
        if (anyMap) out += ", Dict";
        out += "\n";
    }
    for (const auto& [owner, names] : d.reimports) {
        emitter::Append(out, "from .", owner, " import ");
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) out += ", ";
            out += names[i];
        }
        out += "  # noqa: F401\n";
    }
    out += "\n";
    for (const ast::Enum* e : d.enums) {
        if (!e->Description.empty()) {
            out += "# ";
            pyAppendCommentText(out, e->Description);
            out += '\n';
        }
        names.AppendType(out, e->Name);
        out += " = Literal[";
        for (std::size_t i = 0; i < e->Values.size(); ++i) {
            if (i > 0) out += ", ";
            out += quote(e->Values[i]);
        }
        out += "]\n\n";
    }
    for (const ast::Model* m : pyModelOrder(d.models))
        writeModel(out, *m, attrs.Of(static_cast<std::size_t>(m - contract.Models.data())), names);
    return out;
}

}  // namespace

Status emitPerModuleTypes(const emitter::ContractIndex& index, const emitter::TypePlan& plan,
                          const emitter::ModuleSelection& selection, const PyNames& names,
                          emitter::OutputSink& sink) {
    const ast::AST& contract = index.Contract();
    std::vector<std::string> bases;
    bases.reserve(contract.Modules.size());
    for (std::size_t i = 0; i < contract.Modules.size(); ++i) bases.push_back(names.Module(i).Types);
    const std::vector<char> written = emitter::TypesFilesWritten(contract, selection);
    for (std::size_t mi = 0; mi < contract.Modules.size(); ++mi) {
        if (!written[mi]) continue;
        const emitter::ModuleTypes& mt = plan.Of(mi);
        Declared d;
        for (std::size_t p : mt.enums) d.enums.push_back(&contract.Enums[p]);
        for (std::size_t p : mt.models) d.models.push_back(&contract.Models[p]);
        for (const auto& b : mt.borrowed)
            d.reimports[bases[b.owner]].push_back(
                names.Type(b.isEnum ? contract.Enums[b.pos].Name : contract.Models[b.pos].Name));
        if (auto st = sink.Write("types/" + bases[mi] + ".py", typesFile(contract, d, names)); !st.ok()) return st;
    }

    // A star import leaves out names that start with "_" (_Private): those
    // are imported by name.
    // Unlike the other packages' markers this one is rewritten: it carries
    // the banner of zarn's files.
    std::string init(kBanner);
    std::vector<std::string> hidden;
    for (std::size_t mi = 0; mi < contract.Modules.size(); ++mi) {
        emitter::Append(init, "from .", bases[mi], " import *  # noqa: F401,F403\n");
        const emitter::ModuleTypes& mt = plan.Of(mi);
        hidden.clear();
        for (std::size_t p : mt.enums)
            if (contract.Enums[p].Name[0] == '_') hidden.push_back(names.Type(contract.Enums[p].Name));
        for (std::size_t p : mt.models)
            if (contract.Models[p].Name[0] == '_') hidden.push_back(names.Type(contract.Models[p].Name));
        if (hidden.empty()) continue;
        emitter::Append(init, "from .", bases[mi], " import ", emitter::Join(hidden, ", "), "  # noqa: F401\n");
    }
    return sink.Write("types/__init__.py", std::move(init));
}

}  // namespace zarn::python
