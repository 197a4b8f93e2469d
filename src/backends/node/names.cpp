// Every name the Node tree derives from the contract, worked out once per
// run by the shared policy (emitter::NameClaims): the first claimant keeps
// the plain spelling, a later one the first free number. Models and enums
// keep their names everywhere (the client imports them as they are); what
// gives way is a name the backend derives: a schema, a service interface, a
// router, a file.
#include "backends/node/node.h"

#include <algorithm>

#include "emitter/path_template.h"
#include "emitter/tshelpers/tstext.h"

namespace zarn::node {
namespace {

// What schemas/schemas.ts declares besides the schemas, and the names it
// imports: no schema may take one of them.
constexpr std::string_view kSchemaFileNames[] = {
    "z",      "types",          "zString", "zInt",       "zFloat", "zBool",   "zDate",    "zDateTime",
    "zUuid",  "daysIn",         "isDate",  "isDateTime", "isUuid", "ownCopy", "ownFields", "protoField",
    "isCalendarDate",
};

}  // namespace

Names::Names(const ast::AST& contract) {
    // index.ts exports the types and the schemas side by side, so a schema
    // may not take a type's name (ExtensionSchema beside Extension). Every
    // name given out here ends in Schema, SchemaFields or SchemaObject, with
    // or without a number, so while no type's name holds "Schema" they are
    // all distinct already and taken by nothing: the common case skips the
    // claims, and gives the same names.
    const auto holdsSchema = [](const auto& decl) { return decl.Name.find("Schema") != std::string::npos; };
    const bool claimValues = std::any_of(contract.Enums.begin(), contract.Enums.end(), holdsSchema) ||
                             std::any_of(contract.Models.begin(), contract.Models.end(), holdsSchema);
    emitter::NameClaims values;
    if (claimValues) {
        for (auto name : kSchemaFileNames) values.Reserve(name);
        for (const auto& e : contract.Enums) values.Reserve(e.Name);
        for (const auto& m : contract.Models) values.Reserve(m.Name);
    }
    auto value = [&](std::string base) { return claimValues ? values.Claim(base) : base; };
    enumSchemas.reserve(contract.Enums.size());
    for (const auto& e : contract.Enums) enumSchemas.push_back(value(e.Name + "Schema"));
    modelSchemas.reserve(contract.Models.size());
    for (const auto& m : contract.Models) modelSchemas.push_back(value(m.Name + "Schema"));
    // The unexported object a model with a field named __proto__ (its own
    // or inherited) validates that field with.
    modelSchemaFields.resize(contract.Models.size());
    std::unordered_map<std::string_view, std::size_t> modelPos;
    for (std::size_t p = 0; p < contract.Models.size(); ++p) modelPos.try_emplace(contract.Models[p].Name, p);
    std::vector<char> proto(contract.Models.size(), 2);  // 2: not worked out yet
    std::vector<std::size_t> chain;
    for (std::size_t p = 0; p < contract.Models.size(); ++p) {
        // Walk up to a model already worked out (or the root), then settle
        // the chain from the top down; a cycle stops the walk.
        for (std::size_t q = p; q != npos && proto[q] == 2 && chain.size() <= contract.Models.size();) {
            chain.push_back(q);
            proto[q] = 3;  // on the chain
            auto it = modelPos.find(contract.Models[q].Extends);
            q = it == modelPos.end() ? npos : it->second;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const ast::Model& m = contract.Models[*it];
            auto parent = modelPos.find(m.Extends);
            bool has = parent != modelPos.end() && proto[parent->second] == 1;
            for (const auto& f : m.Fields) has |= f.Name == "__proto__";
            proto[*it] = has ? 1 : 0;
        }
        chain.clear();
    }
    for (std::size_t p = 0; p < contract.Models.size(); ++p)
        if (proto[p] == 1) modelSchemaFields[p] = value(contract.Models[p].Name + "SchemaFields");
    // The object a parent's schema is built from when its schema is typed by
    // annotation and a child must extend the object itself (to make an
    // inherited field optional): one per model that some model extends.
    modelSchemaObject.resize(contract.Models.size());
    std::vector<char> extended(contract.Models.size(), 0);
    for (const auto& m : contract.Models)
        if (auto it = modelPos.find(m.Extends); it != modelPos.end()) extended[it->second] = 1;
    for (std::size_t p = 0; p < contract.Models.size(); ++p)
        if (extended[p]) modelSchemaObject[p] = value(contract.Models[p].Name + "SchemaObject");

    // Per module: the file base (case folded, since file systems may fold
    // it; types/index.ts is the barrel's), the service interface (named
    // apart from every type its file may import), the router factory (named
    // apart from what the README's server imports beside it).
    emitter::NameClaims bases(emitter::NameClaims::Fold::AsciiCase);
    bases.Reserve("index");
    // Only a type whose name holds "service" (in any case) can meet one.
    emitter::NameClaims services(emitter::NameClaims::Fold::AsciiCase);
    const auto holdsService = [](std::string_view name) {
        constexpr std::string_view kWord = "service";
        for (std::size_t i = 0; i + kWord.size() <= name.size(); ++i) {
            std::size_t k = 0;
            while (k < kWord.size() && (name[i + k] | 0x20) == kWord[k]) ++k;
            if (k == kWord.size()) return true;
        }
        return false;
    };
    for (const auto& e : contract.Enums)
        if (holdsService(e.Name)) services.Reserve(e.Name);
    for (const auto& m : contract.Models)
        if (holdsService(m.Name)) services.Reserve(m.Name);
    emitter::NameClaims routers;
    routers.Reserve("openapiRouter");
    routers.Reserve("finishRouter");
    modules.reserve(contract.Modules.size());
    std::string fullPath;
    for (const auto& module : contract.Modules) {
        ModuleNames mn;
        mn.Base = bases.Claim(nodeFileBase(module.Name));
        mn.Service = services.Claim("I" + module.Name + "Service");
        mn.Router = routers.Claim(mn.Base + "Router");
        mn.Actions.reserve(module.Actions.size());
        for (const auto& a : module.Actions) {
            ActionNames an;
            // "new(...)" would declare a construct signature, not a method.
            an.Member = a.Name == "new" ? "'new'" : a.Name;
            // A path parameter named like a reserved word, the input or the
            // query, or an earlier parameter, is numbered.
            tshelpers::ParamNames params;
            if (!a.Input.empty()) params.Take("input");
            if (!a.Query.empty()) params.Take("query");
            fullPath.assign(module.Prefix);
            fullPath += a.Path;
            emitter::ForEachParam(fullPath, [&](std::string_view p) { an.Params.push_back(params.Next(p)); });
            mn.Actions.push_back(std::move(an));
        }
        modules.push_back(std::move(mn));
    }
}

}  // namespace zarn::node
