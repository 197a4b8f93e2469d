// TypeScriptEmitter writes client/api.ts (and, when no Node types tree is
// generated beside it, client/types.ts).
#include <unordered_map>
#include <vector>

#include "emitter/helpers.h"
#include "emitter/text.h"
#include "emitter/tshelpers/tshelpers.h"
#include "emitter/tshelpers/tstext.h"
#include "frontend/typescript/client.h"
#include "frontend/typescript/register.h"
#include "support/fsutil.h"

namespace zarn::typescript {
namespace {

const std::string kBanner = emitter::Banner("//");

constexpr std::string_view kErrorClass = R"(
export class ZarnApiError extends Error {
  status: number;
  body: string;
  constructor(status: number, body: string) {
    super(`Zarn API error ${status}: ${body}`);
    this.name = 'ZarnApiError';
    this.status = status;
    this.body = body;
  }
}
)";

// Every request function reads the body as text, so that an empty answer
// (a 204, or an action without output) resolves to undefined instead of
// failing to parse.
constexpr std::string_view kReadBody =
    "  if (!res.ok) throw new ZarnApiError(res.status, await res.text());\n"
    "  const text = await res.text();\n"
    "  return (text ? JSON.parse(text) : undefined) as T;\n"
    "}\n";

constexpr std::string_view kToQuery = R"(
// toQuery renders a query object as a query string: lists as repeated keys,
// numbers and booleans as their text, nested values as JSON. Absent and
// undefined fields are left out.
function toQuery(query?: object): string {
  if (!query) return '';
  const params = new URLSearchParams();
  const fields = query as Record<string, unknown>;
  for (const key of Object.keys(fields)) {
    const value = fields[key];
    for (const item of Array.isArray(value) ? value : [value]) {
      if (item === undefined || item === null) continue;
      params.append(key, typeof item === 'object' ? JSON.stringify(item) : String(item));
    }
  }
  const text = params.toString();
  return text ? '?' + text : '';
}
)";

// Names an action's arrow function refers to; a path parameter must not
// shadow them, so every action starts with them taken.
const std::vector<std::string> kBodyNames = {"get",   "post",  "put",  "patch", "del", "encodeURIComponent",
                                             "toQuery", "input", "query"};

// UsedTypes marks, by contract position, the enums and models any action of
// any module uses: the union over all modules of the types each one uses.
struct UsedTypes {
    std::vector<char> enums, models;
    bool any = false;
};

UsedTypes usedTypes(const ast::AST& contract) {
    std::unordered_map<std::string_view, int> modelPos, enumPos;
    for (std::size_t i = 0; i < contract.Models.size(); ++i) modelPos[contract.Models[i].Name] = static_cast<int>(i);
    for (std::size_t i = 0; i < contract.Enums.size(); ++i) enumPos[contract.Enums[i].Name] = static_cast<int>(i);
    UsedTypes used;
    used.models.assign(contract.Models.size(), 0);
    used.enums.assign(contract.Enums.size(), 0);
    std::vector<int> work;
    auto mark = [&](std::string_view name) {
        if (auto it = modelPos.find(name); it != modelPos.end()) {
            if (!used.models[static_cast<std::size_t>(it->second)]) {
                used.models[static_cast<std::size_t>(it->second)] = 1;
                work.push_back(it->second);
            }
        } else if (auto e = enumPos.find(name); e != enumPos.end()) {
            used.enums[static_cast<std::size_t>(e->second)] = 1;
        }
    };
    for (const auto& m : contract.Modules) {
        for (const auto& a : m.Actions) {
            if (!a.Input.empty()) mark(a.Input);
            if (!a.Output.empty()) mark(a.Output);
            if (!a.Query.empty()) mark(a.Query);
        }
    }
    while (!work.empty()) {
        const ast::Model& m = contract.Models[static_cast<std::size_t>(work.back())];
        work.pop_back();
        if (!m.Extends.empty()) mark(m.Extends);
        for (const auto& f : m.Fields) {
            if (f.IsMap)
                mark(f.MapValueType);
            else
                mark(f.Type);
        }
    }
    for (char c : used.enums) used.any |= c != 0;
    for (char c : used.models) used.any |= c != 0;
    return used;
}

void writeEntry(std::string& out, const ast::Module& module, const ast::Action& a) {
    const std::string fullPath = module.Prefix + a.Path;
    if (!a.Description.empty()) out += "    /** " + tshelpers::DocText(a.Description) + " */\n";

    std::string params;
    tshelpers::ParamNames names(kBodyNames);
    auto param = [&](const std::string& text) {
        if (!params.empty()) params += ", ";
        params += text;
    };
    // The path: literal text escaped for a template literal, every parameter
    // percent-encoded so that its value stays one path segment.
    std::string path;
    bool hasParams = false;
    std::size_t i = 0;
    while (i < fullPath.size()) {
        std::size_t colon = fullPath.find(':', i);
        std::size_t end = colon;
        if (colon != std::string::npos && colon + 1 < fullPath.size()) {
            char c = fullPath[colon + 1];
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
                end = colon + 2;
                while (end < fullPath.size() &&
                       ((fullPath[end] >= 'a' && fullPath[end] <= 'z') ||
                        (fullPath[end] >= 'A' && fullPath[end] <= 'Z') ||
                        (fullPath[end] >= '0' && fullPath[end] <= '9') || fullPath[end] == '_'))
                    ++end;
            } else {
                end = std::string::npos;
            }
        }
        if (colon == std::string::npos) {
            path += tshelpers::TemplateText(std::string_view(fullPath).substr(i));
            break;
        }
        if (end == std::string::npos) {  // a colon that starts no parameter
            path += tshelpers::TemplateText(std::string_view(fullPath).substr(i, colon + 1 - i));
            i = colon + 1;
            continue;
        }
        path += tshelpers::TemplateText(std::string_view(fullPath).substr(i, colon - i));
        std::string name = names.Next(fullPath.substr(colon + 1, end - colon - 1));
        param(name + ": string");
        path += "${encodeURIComponent(" + name + ")}";
        hasParams = true;
        i = end;
    }
    const std::string pathExpr = hasParams ? "`" + path + "`" : tshelpers::Quoted(fullPath);

    if (!a.Input.empty()) param("input: " + a.Input);
    if (!a.Query.empty()) param("query?: " + a.Query);
    std::string querySuffix;
    if (a.Method == "GET" && !a.Input.empty()) {
        // A GET request carries no body: its input travels in the query
        // string, beside the query if there is one.
        querySuffix = a.Query.empty() ? " + toQuery(input)" : " + toQuery({ ...input, ...query })";
    } else if (!a.Query.empty()) {
        querySuffix = " + toQuery(query)";
    }

    out += "    " + a.Name + ": (" + params + "): Promise<" + tshelpers::FormatOutputType(a.Output, a.OutputArray) +
           "> =>\n";
    if (a.Method == "GET") {
        out += "      get(" + pathExpr + querySuffix + "),\n";
    } else {
        std::string fn = a.Method == "DELETE" ? "del" : std::string(a.Method);
        for (char& c : fn)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        out += "      " + fn + "(" + pathExpr + querySuffix + ", " + (a.Input.empty() ? "{}" : "input") + "),\n";
    }
}

}  // namespace

std::string clientTypesFile(const ast::AST& contract) {
    const UsedTypes used = usedTypes(contract);
    if (!used.any) return "";
    std::string out(kBanner);
    for (std::size_t i = 0; i < contract.Enums.size(); ++i)
        if (used.enums[i]) tshelpers::WriteEnumType(out, contract.Enums[i]);
    for (std::size_t i = 0; i < contract.Models.size(); ++i)
        if (used.models[i]) tshelpers::WriteInterface(out, contract.Models[i]);
    return out;
}

std::string clientFile(const ast::AST& contract, const emitter::EmitOptions& options, TypesSource types) {
    std::string out(kBanner);

    const UsedTypes used = usedTypes(contract);
    if (used.any) {
        std::string names;
        for (std::size_t i = 0; i < contract.Enums.size(); ++i) {
            if (!used.enums[i]) continue;
            if (!names.empty()) names += ", ";
            names += contract.Enums[i].Name;
        }
        for (std::size_t i = 0; i < contract.Models.size(); ++i) {
            if (!used.models[i]) continue;
            if (!names.empty()) names += ", ";
            names += contract.Models[i].Name;
        }
        out += "import type { " + names + " } from '" + (types == TypesSource::Node ? "../types" : "./types") + "';\n";
    }

    out += kErrorClass;
    if (!options.BaseUrl.empty())
        out += "\nconst BASE = " + tshelpers::Quoted(options.BaseUrl) + ";\n";
    else
        out += "\nconst BASE = (typeof process !== 'undefined' && process.env?.ZARN_API_URL) || '';\n";

    bool methods[5] = {false, false, false, false, false};  // GET POST PUT PATCH DELETE
    bool anyQuery = false;
    for (const auto& m : contract.Modules) {
        for (const auto& a : m.Actions) {
            if (a.Method == "GET") methods[0] = true;
            if (a.Method == "POST") methods[1] = true;
            if (a.Method == "PUT") methods[2] = true;
            if (a.Method == "PATCH") methods[3] = true;
            if (a.Method == "DELETE") methods[4] = true;
            anyQuery |= !a.Query.empty() || (a.Method == "GET" && !a.Input.empty());
        }
    }
    if (methods[0]) {
        out += "\nasync function get<T>(path: string): Promise<T> {\n"
               "  const res = await fetch(BASE + path);\n";
        out += kReadBody;
    }
    static constexpr std::string_view kNames[] = {"", "post", "put", "patch", "del"};
    static constexpr std::string_view kMethods[] = {"", "POST", "PUT", "PATCH", "DELETE"};
    for (int i = 1; i < 5; ++i) {
        if (!methods[i]) continue;
        out += "\nasync function " + std::string(kNames[i]) +
               "<T>(path: string, body?: unknown): Promise<T> {\n"
               "  const res = await fetch(BASE + path, {\n"
               "    method: '" +
               std::string(kMethods[i]) +
               "',\n"
               "    headers: { 'Content-Type': 'application/json' },\n"
               "    body: body !== undefined ? JSON.stringify(body) : undefined,\n"
               "  });\n";
        out += kReadBody;
    }
    if (anyQuery) out += kToQuery;

    out += "\nexport const api = {\n";
    for (const auto& m : contract.Modules) {
        out += "  " + m.Name + ": {\n";
        for (const auto& a : m.Actions) writeEntry(out, m, a);
        out += "  },\n";
    }
    out += "};\n";
    return out;
}

namespace {

class TypeScriptEmitter final : public emitter::FrontendEmitter {
public:
    Status Emit(const ast::AST& contract, emitter::OutputSink& sink, const emitter::EmitOptions& options,
                const emitter::BackendEmitter* backend) const override {
        const bool shared = backend != nullptr && backend->ProvidesTypeScriptTypes();
        TypesSource types = shared ? TypesSource::Node : TypesSource::Own;
        if (types == TypesSource::Own) {
            std::string decls = clientTypesFile(contract);
            if (!decls.empty()) {
                if (auto st = sink.Write("client/types.ts", std::move(decls)); !st.ok()) return st;
            }
        }
        return sink.Write("client/api.ts", clientFile(contract, options, types));
    }

    std::vector<emitter::SummaryLine> Summary(const std::vector<std::string>&) const override {
        return {{"client/", "api.ts"}};
    }
};

}  // namespace

void Register(emitter::Registry& registry) {
    registry.AddFrontend("typescript", std::make_unique<TypeScriptEmitter>());
}
}  // namespace zarn::typescript
