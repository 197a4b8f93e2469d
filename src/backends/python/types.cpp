// types/<m>.py: the typed dictionaries and literal types each module uses.
// A type is declared by the first module (in contract order) that uses it;
// later modules re-import it from there, so every type exists once.
#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "backends/python/python.h"
#include "emitter/helpers.h"
#include "support/fsutil.h"
#include "support/goquote.h"

namespace zarn::python {
namespace {

struct Declared {
    std::vector<const ast::Enum*> enums;
    std::vector<const ast::Model*> models;
    // owner's file base -> names re-imported from it, in walk order.
    std::map<std::string, std::vector<std::string>> reimports;
};

// A TypedDict in class syntax cannot have a field named like a keyword, so
// such a model is declared with the functional syntax, which keeps the key.
bool needsFunctionalSyntax(const ast::Model& m) {
    for (const auto& f : m.Fields) {
        if (pyIsKeyword(emitter::ToSnakeCase(f.Name))) return true;
    }
    return false;
}

void writeModel(std::string& out, const ast::Model& m) {
    if (!m.Description.empty()) out += "# " + pyCommentText(m.Description) + "\n";
    const std::string name = pyTypeName(m.Name);
    if (needsFunctionalSyntax(m)) {
        // Values are strings: like the postponed annotations of the class
        // syntax, they may name types declared further down.
        std::string fields = "TypedDict(" + pyStr(name, '"') + ", {";
        for (std::size_t i = 0; i < m.Fields.size(); ++i) {
            if (i > 0) fields += ", ";
            fields += pyStr(emitter::ToSnakeCase(m.Fields[i].Name), '"') + ": " +
                      pyStr(zarnFieldToPy(m.Fields[i]), '"');
        }
        fields += "}, total=False)";
        if (m.Extends.empty()) {
            out += name + " = " + fields + "\n\n";
        } else {
            out += "class " + name + "(" + pyTypeName(m.Extends) + ", " + fields + ", total=False):\n";
            out += "    pass\n\n";
        }
        return;
    }
    if (!m.Extends.empty()) {
        out += "class " + name + "(" + pyTypeName(m.Extends) + ", total=False):\n";
    } else {
        out += "class " + name + "(TypedDict, total=False):\n";
    }
    if (m.Fields.empty()) out += "    pass\n";
    for (const auto& f : m.Fields) {
        out += "    " + emitter::ToSnakeCase(f.Name) + ": " + zarnFieldToPy(f) + "\n";
    }
    out += "\n";
}

std::string typesFile(const Declared& d) {
    bool anyArray = false, anyOptional = false, anyMap = false;
    for (const ast::Model* m : d.models) {
        for (const auto& f : m->Fields) {
            anyArray = anyArray || f.IsArray;
            anyOptional = anyOptional || f.Optional;
            anyMap = anyMap || f.IsMap;
        }
    }
    std::string out(kBanner);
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
        out += "from ." + owner + " import ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) out += ", ";
            out += names[i];
        }
        out += "  # noqa: F401\n";
    }
    out += "\n";
    for (const ast::Enum* e : d.enums) {
        if (!e->Description.empty()) out += "# " + pyCommentText(e->Description) + "\n";
        out += pyTypeName(e->Name) + " = Literal[";
        for (std::size_t i = 0; i < e->Values.size(); ++i) {
            if (i > 0) out += ", ";
            out += quote(e->Values[i]);
        }
        out += "]\n\n";
    }
    for (const ast::Model* m : pyModelOrder(d.models)) writeModel(out, *m);
    return out;
}

}  // namespace

Status emitPerModuleTypes(const Analysis& analysis, const emitter::ModuleSelection& selection,
                          const std::string& outDir) {
    const ast::AST& contract = analysis.contract();

    // Ownership always covers the whole contract, so an incremental run
    // splits the types exactly as a full run does.
    std::unordered_map<std::string, std::string> owner;
    std::vector<std::size_t> enumIdx, modelIdx;
    for (const auto& module : contract.Modules) {
        const std::string base = pyTypesModule(module.Name);
        const emitter::NameSet reached = analysis.transitiveModels(module);
        const emitter::NameSet usedEnums = analysis.usedEnums(reached);

        // An enum counts when a reached model's field uses it, or when an
        // action names it directly (an output): the service imports it.
        enumIdx.clear();
        modelIdx.clear();
        // The contract's order is kept by sorting positions.
        for (const std::string& n : reached) {
            if (std::size_t p = analysis.enumPos(n); p != Analysis::npos) enumIdx.push_back(p);
            if (std::size_t p = analysis.modelPos(n); p != Analysis::npos) modelIdx.push_back(p);
        }
        for (const std::string& n : usedEnums) {
            if (reached.count(n) > 0) continue;
            if (std::size_t p = analysis.enumPos(n); p != Analysis::npos) enumIdx.push_back(p);
        }
        std::sort(enumIdx.begin(), enumIdx.end());
        std::sort(modelIdx.begin(), modelIdx.end());

        Declared d;
        auto take = [&](const std::string& name) -> bool {
            auto [it, fresh] = owner.emplace(name, base);
            if (fresh) return true;
            d.reimports[it->second].push_back(pyTypeName(name));
            return false;
        };
        for (std::size_t i : enumIdx) {
            if (take(contract.Enums[i].Name)) d.enums.push_back(&contract.Enums[i]);
        }
        for (std::size_t i : modelIdx) {
            if (take(contract.Models[i].Name)) d.models.push_back(&contract.Models[i]);
        }
        if (!selection.contains(module.Name)) continue;
        if (auto st = fs::writeFile(fs::join(outDir, "types", base + ".py"), typesFile(d))) return st;
    }

    std::string init(kMarker);
    for (const auto& module : contract.Modules) {
        init += "from ." + pyTypesModule(module.Name) + " import *  # noqa: F401,F403\n";
    }
    return fs::writeFile(fs::join(outDir, "types", "__init__.py"), init);
}

}  // namespace zarn::python
