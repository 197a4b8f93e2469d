// The plan of the Java names of one contract (JavaNames), built once per
// run. Nothing of a valid contract is beyond Java: every name that Java
// cannot take as it is gets a derived one here.
//
// Every derived name is claimed by the one policy of emitter/naming.h: the
// first claimant keeps the plain spelling, later ones take 2, 3, ... A
// field's name depends on everything its ancestors declare (a redeclared
// field keeps its ancestor's Java name, so it hides the parent's field);
// the names of a module (its interface and controller) and of a middleware
// hook name files, so they are claimed with ASCII case folded.
#include <string>
#include <vector>

#include "backends/java/java.h"
#include "emitter/helpers.h"
#include "emitter/naming.h"

namespace zarn::java {
namespace {

// kRestrictedTypeNames are words Java takes as identifiers but not as the
// name of a class or enum.
constexpr std::string_view kRestrictedTypeNames[] = {"var", "yield", "record", "sealed", "permits"};

// inheritedNames gives the Java names of every field a model inherits, the
// root's first, by walking the model's chain from scratch.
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
// by position. The inheritance forest is walked once from its roots, the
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

// typeNames claims the Java name of every model, then every enum: files
// under models/ that a file system folding case would merge are numbered,
// and so is a reserved word (compared exactly: Record is a fine class). The
// reserved words claim last, as they cannot keep their spelling anyway: the
// plain spelling they pass over is no one else's loss.
void typeNames(const ast::AST& contract, JavaNames& out) {
    emitter::NameClaims files(emitter::NameClaims::Fold::AsciiCase);
    auto reserved = [](const std::string& name) {
        return javaIsKeyword(name) || emitter::Listed(kRestrictedTypeNames, name);
    };
    auto claim = [&](const std::string& name, bool words) {
        if (reserved(name) != words || out.Types.count(name) > 0) return;  // declared twice: one file
        std::string java = files.Claim(name);
        while (reserved(java)) java = files.Claim(name);
        out.JavaTypes.insert(java);
        out.Types.emplace(name, std::move(java));
    };
    for (bool words : {false, true}) {
        for (const auto& m : contract.Models) claim(m.Name, words);
        for (const auto& e : contract.Enums) claim(e.Name, words);
    }
}

std::vector<ModuleNames> moduleNames(const ast::AST& contract) {
    emitter::NameClaims caps(emitter::NameClaims::Fold::AsciiCase);
    std::vector<ModuleNames> out;
    out.reserve(contract.Modules.size());
    for (const auto& module : contract.Modules) {
        const std::string cap = caps.Claim(capitalize(module.Name));
        ModuleNames m;
        m.Interface = "I" + cap + "Service";
        m.Controller = cap + "Controller";
        m.InterfaceFile = "services/" + m.Interface + ".java";
        m.ControllerFile = "controllers/" + m.Controller + ".java";
        const auto methods = javaMethodNames(module);
        m.Actions.reserve(module.Actions.size());
        for (std::size_t i = 0; i < module.Actions.size(); ++i)
            m.Actions.push_back({methods[i], methods[i], javaPathParams(module.Prefix + module.Actions[i].Path)});
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<HookNames> hookNames(const ast::AST& contract) {
    emitter::NameClaims caps(emitter::NameClaims::Fold::AsciiCase);
    NameSet seen;
    std::vector<HookNames> out;
    for (const auto& module : contract.Modules)
        for (const auto& name : emitter::CollectModuleMiddleware(module)) {
            if (!seen.insert(name).second) continue;
            const std::string cap = caps.Claim(capitalize(name));
            const std::string iface = "I" + cap + "Middleware";
            out.push_back({name, iface, "middleware" + cap, "middleware/" + iface + ".java"});
        }
    return out;
}

}  // namespace

const HookNames& JavaNames::Hook(const std::string& name) const {
    if (auto it = HookAt.find(name); it != HookAt.end()) return Hooks[it->second];
    static const HookNames none;
    return none;
}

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
    typeNames(contract, Names);
    Names.Fields = allFieldNames(*this);
    Names.Constants.reserve(contract.Enums.size());
    for (const auto& e : contract.Enums) Names.Constants.push_back(javaEnumConstants(e));
    Names.Modules = moduleNames(contract);
    Names.Hooks = hookNames(contract);
    for (std::size_t i = 0; i < Names.Hooks.size(); ++i) Names.HookAt.emplace(Names.Hooks[i].Name, i);
}

const std::vector<std::string>& JavaContract::FieldNames(const ast::Model& m) const {
    return Names.Fields[static_cast<std::size_t>(&m - Ast.Models.data())];
}

const std::vector<std::string>& JavaContract::ConstantNames(const ast::Enum& e) const {
    return Names.Constants[static_cast<std::size_t>(&e - Ast.Enums.data())];
}

const ModuleNames& JavaContract::ModuleNamesOf(const ast::Module& m) const {
    return Names.Modules[static_cast<std::size_t>(&m - Ast.Modules.data())];
}

}  // namespace zarn::java
