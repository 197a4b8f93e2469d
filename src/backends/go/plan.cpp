// GoNames: the plan of every Go identifier the backend derives, worked out
// once per run by the clash policy of emitter/naming.h.
#include <cstdlib>

#include "backends/go/names.h"
#include "emitter/contract_index.h"
#include "emitter/naming.h"
#include "emitter/text.h"

namespace zarn::go {
namespace {

// The routes package's own declarations (routes.go, with runtime/helpers.go
// and runtime/guard.go), which no handler or query table may take.
constexpr std::string_view kRoutesHelpers[] = {
    "SetupRoutes", "writeJSON",  "errUnsupportedMedia", "readJSON",   "writeError", "writeInvalid",
    "detail",      "requestError", "routeEscaped",      "pathParam",  "notFound",   "methodNotAllowed",
    "queryText",   "queryNumber", "queryBool",          "queryJSON",  "queryField", "readQuery",
    "queryValue",  "hook",        "guard",              "openAPIDocument", "serveOpenAPI"};

bool usesDateType(const ast::AST& contract) {
    for (const auto& m : contract.Models)
        for (const auto& f : m.Fields)
            if (f.Type == "date" || (f.IsMap && f.MapValueType == "date")) return true;
    for (const auto& mod : contract.Modules)
        for (const auto& a : mod.Actions)
            if (a.Input == "date" || a.Output == "date" || a.Query == "date") return true;
    return false;
}

}  // namespace

GoNames::GoNames(const ast::AST& contract) {
    usesDate_ = usesDateType(contract);
    nameTypes(contract);
    nameFields(contract);
    nameModules(contract);
}

// nameTypes names the models package's declarations: the types first (they
// are what users write), then the calendar-date type, then every enum's
// constants, so a constant that spells a type's name is the one numbered.
void GoNames::nameTypes(const ast::AST& contract) {
    emitter::NameClaims claims;
    for (const auto& e : contract.Enums) types_[e.Name] = claims.Claim(goTypeName(e.Name));
    for (const auto& m : contract.Models) types_[m.Name] = claims.Claim(goTypeName(m.Name));
    const std::string date = claims.Taken("Date") ? "CalendarDate" : "Date";
    // Only a declared date type claims its name: an unused one numbers no
    // constant.
    dateType_ = usesDate_ ? claims.Claim(date) : date;
    for (const auto& e : contract.Enums) {
        std::vector<std::string>& names = consts_[&e];
        for (const auto& v : e.Values) names.push_back(claims.Claim(goEnumConst(e.Name, v)));
    }
}

// nameFields names each struct's fields. A struct's members are its own
// fields, the embedded parent and what that promotes; a new field takes none
// of their names (nor the JSON methods'), while a field declared again keeps
// its ancestor's, so that the child's shadows it. Each inheritance tree is
// walked once, keeping count of the names on the way down, so a contract
// costs time in step with its size however deep its chains are.
void GoNames::nameFields(const ast::AST& contract) {
    const emitter::ContractIndex index(contract);
    std::unordered_map<std::string, int> above;                          // member names of the models above
    std::unordered_map<std::string_view, std::vector<std::string>> wire;  // their wire names' fields
    std::vector<char> named(contract.Models.size(), 0);
    auto name = [&](std::size_t i) {
        const ast::Model& m = contract.Models[i];
        emitter::NameClaims own;
        own.Reserve("UnmarshalJSON");
        own.Reserve("MarshalJSON");
        auto visible = [&](const std::string& n) {
            auto it = above.find(n);
            return it != above.end() && it->second > 0;
        };
        for (const auto& f : m.Fields) {
            std::string go;
            if (auto it = wire.find(f.Name); it != wire.end() && !it->second.empty()) {
                go = it->second.back();
            } else {
                // Claim gives out base, base2, ... in turn: the first not above.
                const std::string base = goFieldName(f.Name);
                do go = own.Claim(base);
                while (visible(go));
            }
            fields_[&f] = std::move(go);
        }
        named[i] = 1;
    };
    auto enter = [&](std::size_t i) {
        name(i);
        const ast::Model& m = contract.Models[i];
        for (const auto& f : m.Fields) {
            ++above[fields_[&f]];
            wire[f.Name].push_back(fields_[&f]);
        }
        // A child embeds this model by its type name.
        ++above[Type(m.Name)];
    };
    auto leave = [&](std::size_t i) {
        const ast::Model& m = contract.Models[i];
        for (const auto& f : m.Fields) {
            --above[fields_[&f]];
            wire[f.Name].pop_back();
        }
        --above[Type(m.Name)];
    };
    index.WalkInheritance(enter, leave);
    // Models outside every tree (no parent, no child, or in a cycle).
    for (std::size_t i = 0; i < contract.Models.size(); ++i)
        if (!named[i]) name(i);
}

void GoNames::nameModules(const ast::AST& contract) {
    emitter::NameClaims services, fields, vars, routes, files;
    vars.Reserve("r");
    vars.Reserve("hooks");
    for (std::string_view helper : kRoutesHelpers) routes.Reserve(helper);
    for (const auto& m : contract.Modules) {
        modulePos_[&m] = modules_.size();
        GoModuleNames names;
        names.Service = services.Claim(goServiceType(m.Name));
        names.Field = fields.Claim(goPascal(m.Name));
        names.Var = vars.Claim(goServiceVar(m.Name));
        names.Setup = routes.Claim(goSetupFunc(m.Name));
        names.File = files.Claim(goFileBase(m.Name));
        modules_.push_back(std::move(names));
    }
    for (std::size_t i = 0; i < contract.Modules.size(); ++i) {
        const ast::Module& m = contract.Modules[i];
        emitter::NameClaims methods;
        for (const auto& a : m.Actions) {
            GoActionNames names;
            names.Method = methods.Claim(goPascal(a.Name));
            names.Handler = routes.Claim(goHandlerName(m.Name, a.Name));
            names.Params = goPathParams(m.Prefix + a.Path);
            names.Pattern = goChiPattern(m.Prefix + a.Path, names.Params);
            modules_[i].Actions.push_back(std::move(names));
        }
    }

    std::unordered_set<std::string_view> queried;
    std::unordered_set<std::string> seenHooks;
    emitter::NameClaims hookMethods;
    for (const auto& m : contract.Modules) {
        for (const auto& a : m.Actions) {
            if (!a.Input.empty() && emitter::AsciiUpper(a.Method) == "GET" && queried.insert(a.Input).second)
                queryModels_.push_back(a.Input);
            if (!a.Query.empty() && queried.insert(a.Query).second) queryModels_.push_back(a.Query);
            for (const auto& name : a.Middleware) {
                if (!seenHooks.insert(name).second) continue;
                middleware_.push_back(name);
                hooks_[name] = hookMethods.Claim(goHookMethod(name));
            }
        }
    }
    for (std::string_view model : queryModels_) queryTables_[model] = routes.Claim("queryFieldsOf" + Type(model));
}

std::string GoNames::Type(std::string_view name) const {
    auto it = types_.find(name);
    return it != types_.end() ? it->second : goTypeName(name);
}

const std::string& GoNames::EnumConst(const ast::Enum& e, std::size_t value) const {
    auto it = consts_.find(&e);
    if (it == consts_.end() || value >= it->second.size()) std::abort();  // not an enum of this contract
    return it->second[value];
}

std::string GoNames::Field(const ast::Field& f) const {
    auto it = fields_.find(&f);
    return it != fields_.end() ? it->second : goFieldName(f.Name);
}

const GoModuleNames& GoNames::Module(const ast::Module& m) const {
    auto it = modulePos_.find(&m);
    if (it == modulePos_.end()) std::abort();  // not a module of this contract
    return modules_[it->second];
}

std::string GoNames::Hook(std::string_view middleware) const {
    auto it = hooks_.find(std::string(middleware));
    return it != hooks_.end() ? it->second : goHookMethod(middleware);
}

std::string GoNames::QueryTable(std::string_view model) const {
    auto it = queryTables_.find(model);
    return it != queryTables_.end() ? it->second : "queryFieldsOf" + Type(model);
}

}  // namespace zarn::go
