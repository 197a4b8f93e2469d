// The service interface of a module (app/Services/I<Module>Service.php): one
// method per action, which the application implements.
#include <string>
#include <unordered_map>
#include <vector>

#include "backends/php/php.h"
#include "emitter/text.h"

namespace zarn::php {

std::string interfaceFile(const emitter::ContractIndex& index, const PhpNames& names, const ast::Module& module) {
    const PhpModuleNames& plan = names.Module(module);
    const std::string& iface = plan.Interface;

    // Imports of the models and enums the module uses; one named like the
    // interface itself is imported under an alias.
    std::unordered_map<std::string, std::string> local;  // contract type -> name in this file
    std::string uses;
    ImportNames imports({iface});
    for (const auto& type : index.UsedTypes(module)) {
        const std::string& cls = names.Class(type);
        std::string alias = imports.Alias(cls);
        local.emplace(type, alias);
        uses += "use App\\Models\\" + cls + (alias == cls ? "" : " as " + alias) + ";\n";
    }
    auto typeName = [&](const std::string& type) {
        std::string t = zarnScalarToPhp(names, type);
        auto it = local.find(type);
        return it == local.end() ? t : it->second;
    };

    std::string out = fileHead();
    out += "namespace App\\Services;\n\n";
    if (!uses.empty()) out += uses + "\n";
    if (!module.Description.empty()) out += "/** " + phpDocText(module.Description) + " */\n";
    out += "interface " + iface + "\n{\n";
    for (std::size_t i = 0; i < module.Actions.size(); ++i) {
        const ast::Action& a = module.Actions[i];
        const PhpActionNames& an = plan.Actions[i];
        if (!a.Description.empty()) out += "    /** " + phpDocText(a.Description) + " */\n";
        std::vector<std::string> params;
        for (const auto& p : an.Params) params.push_back("string $" + p);
        if (!a.Input.empty()) params.push_back(typeName(a.Input) + " $input");
        if (!a.Query.empty()) params.push_back("array $query");
        // The return type: void without output, array for a list, else the output's type.
        std::string ret = a.Output.empty() ? "void" : a.OutputArray ? "array" : typeName(a.Output);
        out += "    public function " + an.Method + "(" + emitter::Join(params, ", ") + "): " + ret + ";\n\n";
    }
    out += "}\n";
    return out;
}

Status emitInterface(const emitter::ContractIndex& index, const PhpNames& names, emitter::OutputSink& sink,
                     const ast::Module& module) {
    return sink.Write("app/Services/" + names.Module(module).Interface + ".php",
                      interfaceFile(index, names, module));
}

}  // namespace zarn::php
