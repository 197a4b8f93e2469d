// TypeScriptEmitter writes client/api.ts (and, when no Node types tree is
// generated beside it, client/types.ts).
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "emitter/contract_index.h"
#include "emitter/helpers.h"
#include "emitter/path_template.h"
#include "emitter/text.h"
#include "emitter/tshelpers/tshelpers.h"
#include "emitter/tshelpers/tstext.h"
#include "frontend/typescript/client.h"
#include "frontend/typescript/readme.h"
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

// InputTypes are what the client sends where that differs from what it
// receives: a field with a default may be left out, since the server fills
// it in, at any depth. A model gets an input type when one of its fields
// (inherited ones included) has a default or holds such a model, and some
// action's input or query reaches it.
class InputTypes {
public:
    explicit InputTypes(const ast::AST& contract) : contract_(contract) {
        const std::size_t n = contract.Models.size();
        for (std::size_t i = 0; i < n; ++i) pos_[contract.Models[i].Name] = i;
        // The inheritance forest. A field a child declares again keeps its
        // type (the validator sees to that), so what the inherited fields
        // refer to is what the parent's fields refer to, and nothing below
        // lists a model's inherited fields: a long chain stays linear.
        std::vector<std::size_t> parent(n, npos);
        std::vector<std::vector<std::size_t>> children(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto& ext = contract.Models[i].Extends;
            auto it = ext.empty() ? pos_.end() : pos_.find(ext);
            if (it == pos_.end()) continue;
            parent[i] = it->second;
            children[it->second].push_back(i);
        }

        // Models with a default among their fields, inherited ones included:
        // one walk down the forest, keeping per field name whether its
        // nearest declaration has a default.
        std::vector<char> defaulted(n, 0);
        {
            std::unordered_map<std::string_view, std::vector<char>> nearest;
            std::ptrdiff_t active = 0;  // names whose nearest declaration has a default
            auto top = [&](const std::vector<char>& st) { return st.empty() ? 0 : st.back(); };
            std::vector<std::pair<std::size_t, std::size_t>> stack;  // model, next child
            for (std::size_t root = 0; root < n; ++root) {
                if (parent[root] != npos) continue;
                auto enter = [&](std::size_t x) {
                    for (const auto& f : contract.Models[x].Fields) {
                        auto& st = nearest[f.Name];
                        active -= top(st);
                        st.push_back(f.Default.empty() ? 0 : 1);
                        active += top(st);
                    }
                    defaulted[x] = active > 0;
                    stack.push_back({x, 0});
                };
                enter(root);
                while (!stack.empty()) {
                    auto& [x, next] = stack.back();
                    if (next < children[x].size()) {
                        enter(children[x][next++]);
                        continue;
                    }
                    const auto& fields = contract.Models[x].Fields;
                    for (auto f = fields.rbegin(); f != fields.rend(); ++f) {
                        auto& st = nearest[f->Name];
                        active -= top(st);
                        st.pop_back();
                        active += top(st);
                    }
                    stack.pop_back();
                }
            }
        }

        // Which models differ as input: those with a defaulted field, then
        // every model holding one of them, walked back along the fields
        // (models may hold one another in cycles); holding one through a
        // field is passed on to every model that inherits the field.
        std::vector<char> differs(n, 0), holds(n, 0);
        std::vector<std::vector<std::size_t>> heldBy(n);
        std::vector<std::size_t> work, inherit;
        for (std::size_t i = 0; i < n; ++i) {
            for (const auto& f : contract.Models[i].Fields)
                if (const std::size_t q = modelOf(f); q != npos) heldBy[q].push_back(i);
            if (defaulted[i]) {
                differs[i] = 1;
                work.push_back(i);
            }
        }
        while (!work.empty()) {
            const std::size_t q = work.back();
            work.pop_back();
            for (std::size_t p : heldBy[q]) inherit.push_back(p);
            while (!inherit.empty()) {
                const std::size_t p = inherit.back();
                inherit.pop_back();
                if (holds[p]) continue;
                holds[p] = 1;
                if (!differs[p]) {
                    differs[p] = 1;
                    work.push_back(p);
                }
                for (std::size_t c : children[p]) inherit.push_back(c);
            }
        }

        // Which of them the inputs and queries of actions reach, through
        // their own fields and those they inherit.
        std::vector<char> reached(n, 0), fieldsSeen(n, 0);
        auto reach = [&](std::string_view name) {
            auto it = pos_.find(name);
            if (it != pos_.end() && !reached[it->second]) {
                reached[it->second] = 1;
                work.push_back(it->second);
            }
        };
        for (const auto& m : contract.Modules) {
            for (const auto& a : m.Actions) {
                if (!a.Input.empty()) reach(a.Input);
                if (!a.Query.empty()) reach(a.Query);
            }
        }
        while (!work.empty()) {
            std::size_t p = work.back();
            work.pop_back();
            for (; p != npos && !fieldsSeen[p]; p = parent[p]) {
                fieldsSeen[p] = 1;
                for (const auto& f : contract.Models[p].Fields) reach(f.IsMap ? f.MapValueType : f.Type);
            }
        }

        // Names: the model's name followed by "Input", made unique against
        // the contract's types and each other.
        std::unordered_set<std::string> taken;
        for (const auto& e : contract.Enums) taken.insert(e.Name);
        for (const auto& m : contract.Models) taken.insert(m.Name);
        names_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (!differs[i] || !reached[i]) continue;
            std::string name = contract.Models[i].Name + "Input";
            while (taken.count(name) > 0) name += '_';
            taken.insert(name);
            names_[i] = std::move(name);
        }
    }

    // Name is the type the client sends for a type name: its input type, or
    // the name itself.
    std::string Name(std::string_view type) const {
        auto it = pos_.find(type);
        if (it == pos_.end() || names_[it->second].empty()) return std::string(type);
        return names_[it->second];
    }

    // Write declares the input types, in contract order.
    void Write(std::string& out) const {
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (names_[i].empty()) continue;
            const ast::Model& m = contract_.Models[i];
            std::vector<const ast::Field*> changed;
            for (const ast::Field* f : effectiveFields(i)) {
                const std::size_t q = modelOf(*f);
                if (!f->Default.empty() || (q != npos && !names_[q].empty())) changed.push_back(f);
            }
            out += "\n/** " + tshelpers::DocText(m.Name) +
                   " as the client sends it: a field with a default may be left out. */\n";
            out += "export type " + names_[i] + " = Omit<" + m.Name + ", " +
                   emitter::Join(changed, " | ", [](const ast::Field* f) { return tshelpers::Quoted(f->Name); }) +
                   "> & {\n";
            for (const ast::Field* f : changed) {
                const bool optional = f->Optional || !f->Default.empty();
                std::string type = sendType(*f);
                if (f->IsMap) type = "Record<string, " + type + ">";
                if (f->IsArray) type += "[]";
                out += "  " + f->Name + (optional ? "?" : "") + ": " + type + ";\n";
            }
            out += "};\n";
        }
    }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // sendType is the element type of a field as sent: the input type of a
    // model, else the TypeScript type of the scalar or enum.
    std::string sendType(const ast::Field& f) const {
        const std::string& t = f.IsMap ? f.MapValueType : f.Type;
        auto it = pos_.find(t);
        if (it != pos_.end() && !names_[it->second].empty()) return names_[it->second];
        return tshelpers::ZarnScalarToTS(t);
    }

    std::size_t modelOf(const ast::Field& f) const {
        auto it = pos_.find(f.IsMap ? f.MapValueType : f.Type);
        return it == pos_.end() ? npos : it->second;
    }

    // effectiveFields lists a model's fields with the inherited ones, the
    // root's first; a field a child declares again takes the parent's place.
    std::vector<const ast::Field*> effectiveFields(std::size_t p) const {
        std::vector<const ast::Model*> chain;
        for (const ast::Model* m = &contract_.Models[p]; m != nullptr && chain.size() <= contract_.Models.size();) {
            chain.push_back(m);
            auto it = m->Extends.empty() ? pos_.end() : pos_.find(m->Extends);
            m = it == pos_.end() ? nullptr : &contract_.Models[it->second];
        }
        std::vector<const ast::Field*> out;
        std::unordered_map<std::string_view, std::size_t> at;  // field name -> index in out
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            for (const auto& f : (*it)->Fields) {
                auto [slot, fresh] = at.try_emplace(f.Name, out.size());
                if (fresh)
                    out.push_back(&f);
                else
                    out[slot->second] = &f;
            }
        }
        return out;
    }

    const ast::AST& contract_;
    std::unordered_map<std::string_view, std::size_t> pos_;
    std::vector<std::string> names_;
};

void writeEntry(std::string& out, const InputTypes& inputs, const ast::Module& module, const ast::Action& a) {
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
    const emitter::PathTemplate tmpl(fullPath);
    bool hasParams = false;
    std::string path;
    for (const emitter::PathPart& part : tmpl.Parts()) {
        if (!part.IsParam) {
            path += tshelpers::TemplateText(part.Text);
            continue;
        }
        std::string name = names.Next(std::string(part.Text));
        param(name + ": string");
        path += "${encodeURIComponent(" + name + ")}";
        hasParams = true;
    }
    const std::string pathExpr = hasParams ? "`" + path + "`" : tshelpers::Quoted(fullPath);

    if (!a.Input.empty()) param("input: " + inputs.Name(a.Input));
    if (!a.Query.empty()) param("query?: " + inputs.Name(a.Query));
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
        const std::string fn = a.Method == "DELETE" ? "del" : emitter::AsciiLower(a.Method);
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
        std::vector<std::string> names;
        for (std::size_t i = 0; i < contract.Enums.size(); ++i)
            if (used.enums[i]) names.push_back(contract.Enums[i].Name);
        for (std::size_t i = 0; i < contract.Models.size(); ++i)
            if (used.models[i]) names.push_back(contract.Models[i].Name);
        out += "import type { " + emitter::Join(names, ", ") + " } from '" + (types == TypesSource::Node ? "../types" : "./types") + "';\n";
    }

    const InputTypes inputs(contract);
    inputs.Write(out);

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
        for (const auto& a : m.Actions) writeEntry(out, inputs, m, a);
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

    emitter::ReadmeSection Readme(const ast::AST& contract, const emitter::ReadmeContext& context,
                                  const emitter::BackendEmitter* backend) const override {
        return clientReadme(contract, context, backend);
    }
};

}  // namespace

void Register(emitter::Registry& registry) {
    registry.AddFrontend("typescript", std::make_unique<TypeScriptEmitter>());
}
}  // namespace zarn::typescript
