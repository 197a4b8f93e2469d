#include "emitter/helpers.h"

#include <cstddef>
#include <deque>
#include <unordered_map>

namespace zarn::emitter {
namespace {

bool isIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentPart(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }

// forEachParam walks a path once, left to right. For every ":name" it calls
// onParam(name); every other run of characters goes to onText unchanged. A
// colon that is not followed by an identifier start is plain text.
template <typename OnText, typename OnParam>
void forEachParam(std::string_view path, OnText onText, OnParam onParam) {
    std::size_t textStart = 0;
    std::size_t i = 0;
    while (i < path.size()) {
        if (path[i] == ':' && i + 1 < path.size() && isIdentStart(path[i + 1])) {
            std::size_t end = i + 2;
            while (end < path.size() && isIdentPart(path[end])) ++end;
            if (i > textStart) onText(path.substr(textStart, i - textStart));
            onParam(path.substr(i + 1, end - i - 1));
            i = end;
            textStart = end;
        } else {
            ++i;
        }
    }
    if (textStart < path.size()) onText(path.substr(textStart));
}

std::string rewritePath(std::string_view path, std::string_view open, std::string_view close) {
    std::string out;
    out.reserve(path.size() + 8);
    forEachParam(
        path, [&](std::string_view text) { out += text; },
        [&](std::string_view name) {
            out += open;
            out += name;
            out += close;
        });
    return out;
}

std::unordered_map<std::string_view, const ast::Model*> indexModels(const ast::AST& contract) {
    std::unordered_map<std::string_view, const ast::Model*> index;
    index.reserve(contract.Models.size());
    // A later declaration of the same name wins.
    for (const auto& m : contract.Models) index[m.Name] = &m;
    return index;
}

}  // namespace

std::vector<std::string> ExtractPathParams(std::string_view path) {
    std::vector<std::string> params;
    forEachParam(
        path, [](std::string_view) {}, [&](std::string_view name) { params.emplace_back(name); });
    return params;
}

std::string ToChiPath(std::string_view path) { return rewritePath(path, "{", "}"); }
std::string ToOpenAPIPath(std::string_view path) { return rewritePath(path, "{", "}"); }
std::string ToFlaskPath(std::string_view path) { return rewritePath(path, "<", ">"); }
std::string ToTemplateLiteral(std::string_view path) { return rewritePath(path, "${", "}"); }

std::vector<std::string> CollectModuleMiddleware(const ast::Module& module) {
    std::vector<std::string> out;
    std::unordered_set<std::string_view> seen;
    for (const auto& action : module.Actions) {
        for (const auto& name : action.Middleware) {
            if (seen.insert(name).second) out.push_back(name);
        }
    }
    return out;
}

bool IsPrimitive(std::string_view name) {
    return name == "string" || name == "int" || name == "float" || name == "bool" ||
           name == "date" || name == "datetime" || name == "uuid";
}

NameSet CollectTransitiveModels(const ast::AST& contract, const ast::Module& module) {
    const auto models = indexModels(contract);
    NameSet result;
    std::deque<std::string> work;
    for (const auto& a : module.Actions) {
        if (!a.Input.empty()) work.push_back(a.Input);
        if (!a.Output.empty()) work.push_back(a.Output);
        if (!a.Query.empty()) work.push_back(a.Query);
    }
    while (!work.empty()) {
        std::string name = std::move(work.front());
        work.pop_front();
        if (result.count(name) > 0) continue;
        auto it = models.find(name);
        result.insert(std::move(name));
        if (it == models.end()) continue;
        const ast::Model& m = *it->second;
        if (!m.Extends.empty() && result.count(m.Extends) == 0) work.push_back(m.Extends);
        for (const auto& f : m.Fields) {
            if (models.count(f.Type) > 0 && result.count(f.Type) == 0) work.push_back(f.Type);
            if (f.IsMap && models.count(f.MapValueType) > 0 && result.count(f.MapValueType) == 0)
                work.push_back(f.MapValueType);
        }
    }
    return result;
}

NameSet CollectUsedEnums(const ast::AST& contract, const ast::Module& module) {
    std::unordered_set<std::string_view> enums;
    for (const auto& e : contract.Enums) enums.insert(e.Name);
    const NameSet reachable = CollectTransitiveModels(contract, module);
    NameSet used;
    for (const auto& m : contract.Models) {
        if (reachable.count(m.Name) == 0) continue;
        for (const auto& f : m.Fields) {
            if (enums.count(f.Type) > 0) used.insert(f.Type);
            if (f.IsMap && enums.count(f.MapValueType) > 0) used.insert(f.MapValueType);
        }
    }
    return used;
}

std::vector<std::string> CollectUsedTypes(const ast::AST& contract, const ast::Module& module) {
    std::vector<std::string> out;
    NameSet listed;
    auto list = [&](const std::string& name) {
        if (listed.insert(name).second) out.push_back(name);
    };

    for (const auto& a : module.Actions) {
        for (const std::string* name : {&a.Input, &a.Output, &a.Query}) {
            if (!name->empty() && !IsPrimitive(*name)) list(*name);
        }
    }

    std::unordered_set<std::string_view> modelNames;
    for (const auto& m : contract.Models) modelNames.insert(m.Name);
    std::unordered_set<std::string_view> enumNames;
    for (const auto& e : contract.Enums) enumNames.insert(e.Name);

    const NameSet reachable = CollectTransitiveModels(contract, module);
    for (const auto& m : contract.Models) {
        if (reachable.count(m.Name) == 0) continue;
        list(m.Name);
        for (const auto& f : m.Fields) {
            if (modelNames.count(f.Type) > 0) list(f.Type);
            if (enumNames.count(f.Type) > 0) list(f.Type);
        }
    }

    const NameSet usedEnums = CollectUsedEnums(contract, module);
    for (const auto& e : contract.Enums) {
        if (usedEnums.count(e.Name) > 0) list(e.Name);
    }
    return out;
}

std::string ToSnakeCase(std::string_view text) {
    // An ASCII capital is never part of a multi-byte UTF-8 sequence, so a
    // byte walk treats every other character exactly as it was written.
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            if (i > 0) out += '_';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace zarn::emitter
