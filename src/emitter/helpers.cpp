#include "emitter/helpers.h"

#include <cstddef>

#include "emitter/contract_index.h"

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

// The reach questions have one answer, ContractIndex's. These forms build
// the index for a single question; a run that asks about many modules
// keeps one index instead.
NameSet CollectTransitiveModels(const ast::AST& contract, const ast::Module& module) {
    return ContractIndex(contract).TransitiveModels(module);
}

NameSet CollectUsedEnums(const ast::AST& contract, const ast::Module& module) {
    return ContractIndex(contract).UsedEnums(module);
}

std::vector<std::string> CollectUsedTypes(const ast::AST& contract, const ast::Module& module) {
    return ContractIndex(contract).UsedTypes(module);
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
