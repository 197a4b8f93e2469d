// routes/<m>.routes.ts: the router factory that binds every action of a
// module to an Express-style router, validates bodies and queries with the
// Zod schemas and turns results and errors into responses.
#include "backends/node/node.h"
#include "emitter/text.h"
#include "emitter/helpers.h"
#include "emitter/tshelpers/tstext.h"
#include "support/fsutil.h"

namespace zarn::node {
namespace {

// Query strings carry texts only. readQuery turns them into what the query
// model declares before its schema parses them.
constexpr std::string_view kReadQuery = R"(
type QueryKind = 'string' | 'number' | 'boolean' | 'json';

// readQuery turns the texts of a query string into the values its model
// declares: numbers and booleans from their text, nested values from JSON,
// and a single value into a list where a list is expected. A text that does
// not convert is passed on unchanged, so the schema rejects it.
function readQuery(query: any, kinds: Array<[string, QueryKind, boolean]>): Record<string, unknown> {
  const out: Record<string, unknown> = { ...query };
  for (const [key, kind, list] of kinds) {
    if (!Object.prototype.hasOwnProperty.call(out, key)) continue;
    const one = (v: unknown): unknown => {
      if (typeof v !== 'string') return v;
      if (kind === 'number') return v.trim() !== '' && isFinite(Number(v)) ? Number(v) : v;
      if (kind === 'boolean') return v === 'true' ? true : v === 'false' ? false : v;
      if (kind === 'json') {
        try {
          return JSON.parse(v);
        } catch {
          return v;
        }
      }
      return v;
    };
    const raw = out[key];
    out[key] = list ? (Array.isArray(raw) ? raw : [raw]).map(one) : one(raw);
  }
  return out;
}
)";

// Every handler reports a failed validation the same way, under Zod 3 and 4.
constexpr std::string_view kZodDetails = R"(
// zodDetails lists where and why validation failed, the same under Zod 3 and
// 4, without the submitted values (Zod 3 names a bad enum value in its
// message; that message is rewritten without it).
function zodDetails(err: any): Array<{ path: unknown[]; code: string; message: string }> {
  return (err.issues ?? []).map((issue: any) => ({
    path: issue.path,
    code: issue.code,
    message:
      issue.code === 'invalid_enum_value' && Array.isArray(issue.options)
        ? 'Invalid enum value. Expected ' + issue.options.map((o: unknown) => `'${String(o)}'`).join(' | ')
        : issue.message,
  }));
}
)";

// queryKinds lists the fields of a query model (inherited ones first) that
// need converting, as TypeScript tuples; empty when every field is a text.
std::string queryKinds(const Index& index, const std::string& query) {
    std::vector<const ast::Model*> chain;
    for (const ast::Model* m = index.FindModel(query); m != nullptr && chain.size() <= index.Contract().Models.size();
         m = index.FindModel(m->Extends))
        chain.insert(chain.begin(), m);
    std::vector<std::pair<std::string, std::string>> kinds;  // field name -> tuple text
    for (const ast::Model* m : chain) {
        for (const auto& f : m->Fields) {
            std::string kind = "string";
            bool list = f.IsArray;
            if (f.IsMap) {
                kind = "json";
                list = false;
            } else if (f.Type == "int" || f.Type == "float") {
                kind = "number";
            } else if (f.Type == "bool") {
                kind = "boolean";
            } else if (index.FindModel(f.Type) != nullptr) {
                kind = "json";
            }
            std::string tuple;
            if (kind != "string" || list) {
                tuple += '[';
                tuple += tshelpers::Quoted(f.Name);
                tuple += ", '" + kind + "', ";
                tuple += list ? "true]" : "false]";
            }
            bool replaced = false;
            for (auto& k : kinds) {
                if (k.first == f.Name) {
                    k.second = tuple;
                    replaced = true;
                }
            }
            if (!replaced) kinds.emplace_back(f.Name, tuple);
        }
    }
    std::string out;
    for (const auto& k : kinds) {
        if (k.second.empty()) continue;
        if (!out.empty()) out += ", ";
        out += k.second;
    }
    return out;
}

// Express tries routes in the order they were registered, so a route with a
// parameter where a later route of the same method has a fixed segment
// ("/products/:id" before "/products/count") would answer for both.
// registrationOrder keeps contract order except that such a shadowed route
// moves in front of the first route that shadows it.
std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = path.find('/', start);
        out.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

bool isParamSegment(std::string_view seg) {
    auto params = emitter::ExtractPathParams(seg);
    return params.size() == 1 && seg.size() == params[0].size() + 1 && seg[0] == ':';
}

// shadows tells whether every request path that `b` matches is matched by
// `a` as well, while `a` also matches paths that `b` does not.
bool shadows(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    if (a.size() != b.size()) return false;
    bool wider = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        bool pa = isParamSegment(a[i]), pb = isParamSegment(b[i]);
        if (pa && pb) continue;
        if (pa && emitter::ExtractPathParams(b[i]).empty()) {
            wider = true;
            continue;
        }
        return false;
    }
    return wider;
}

std::vector<const ast::Action*> registrationOrder(const ast::Module& module) {
    std::vector<const ast::Action*> order;
    std::vector<std::vector<std::string_view>> segs;  // parallel to order
    std::vector<std::string> paths;
    paths.reserve(module.Actions.size());
    for (const auto& a : module.Actions) paths.push_back(module.Prefix + a.Path);
    for (std::size_t i = 0; i < module.Actions.size(); ++i) {
        const ast::Action& b = module.Actions[i];
        auto bs = segments(paths[i]);
        std::size_t at = order.size();
        for (std::size_t j = 0; j < order.size(); ++j) {
            if (order[j]->Method == b.Method && shadows(segs[j], bs)) {
                at = j;
                break;
            }
        }
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), &b);
        segs.insert(segs.begin() + static_cast<std::ptrdiff_t>(at), std::move(bs));
    }
    return order;
}

void writeRouteHandler(std::string& out, const Index& index, const ast::Module& module, const ast::Action& a) {
    const std::string fullPath = module.Prefix + a.Path;
    if (!a.Description.empty()) out += "\n  // " + tshelpers::DocText(a.Description) + "\n";
    std::string method = nodeFileBase(a.Method);
    out += "\n  router." + method + "(" + tshelpers::Quoted(fullPath) + ", ";
    for (const auto& mw : a.Middleware) out += "middleware." + mw + ", ";
    out += "async (req: any, res: any) => {\n";
    out += "    try {\n";

    std::string args;
    auto arg = [&](const std::string& text) {
        if (!args.empty()) args += ", ";
        args += text;
    };
    for (const auto& p : emitter::ExtractPathParams(fullPath)) arg("req.params." + p);
    // fromQuery parses a model carried by the query string.
    auto fromQuery = [&](const std::string& var, const std::string& model) {
        const std::string kinds = queryKinds(index, model);
        if (kinds.empty())
            out += "      const " + var + " = " + model + "Schema.parse(req.query);\n";
        else
            out += "      const " + var + " = " + model + "Schema.parse(readQuery(req.query, [" + kinds + "]));\n";
    };
    if (!a.Input.empty()) {
        // A GET request has no body, so the client sends a GET's input in
        // the query string.
        if (a.Method == "GET")
            fromQuery("input", a.Input);
        else
            out += "      const input = " + a.Input + "Schema.parse(req.body);\n";
        arg("input");
    }
    if (!a.Query.empty()) {
        fromQuery("query", a.Query);
        arg("query");
    }
    const std::string call = "service." + a.Name + "(" + args + ")";
    if (a.Output.empty()) {
        // No output: an empty body, whatever the service resolved with.
        out += "      await " + call + ";\n";
        const char* status = a.Method == "DELETE" ? "204" : a.Method == "POST" ? "201" : "200";
        out += std::string("      res.status(") + status + ").end();\n";
    } else if (a.Method == "POST") {
        out += "      const result = await " + call + ";\n";
        out += "      res.status(201).json(result);\n";
    } else {
        out += "      const result = await " + call + ";\n";
        out += "      res.json(result);\n";
    }
    out += "    } catch (err: any) {\n"
           "      if (err.name === 'ZodError') {\n"
           "        return res.status(400).json({ error: 'Validation failed', details: zodDetails(err) });\n"
           "      }\n"
           "      const status = err.status ?? err.statusCode ?? 500;\n"
           "      res.status(status).json({ error: err.message ?? 'Internal Server Error' });\n"
           "    }\n"
           "  });\n";
}

}  // namespace

Status emitRoutes(const Index& index, emitter::OutputSink& sink, const ast::Module& module) {
    const std::string base = nodeFileBase(module.Name);
    const auto middleware = emitter::CollectModuleMiddleware(module);

    // Request schemas: bodies first, then queries, each once.
    std::vector<std::string> schemas;
    auto addSchema = [&](const std::string& name) {
        std::string s = name + "Schema";
        for (const auto& have : schemas)
            if (have == s) return;
        schemas.push_back(std::move(s));
    };
    bool needsReadQuery = false;
    for (const auto& a : module.Actions)
        if (!a.Input.empty()) addSchema(a.Input);
    for (const auto& a : module.Actions) {
        if (a.Method == "GET" && !a.Input.empty()) needsReadQuery |= !queryKinds(index, a.Input).empty();
        if (a.Query.empty()) continue;
        addSchema(a.Query);
        needsReadQuery |= !queryKinds(index, a.Query).empty();
    }

    std::string out(kBanner);
    out += "import type { I" + module.Name + "Service } from '../interfaces/I" + module.Name + "Service';\n";
    if (!schemas.empty()) {
        out += "import { " + emitter::Join(schemas, ", ") + " } from '../schemas/schemas';\n";
    }
    if (!middleware.empty()) {
        out += "\nexport interface Middleware {\n";
        for (const auto& mw : middleware) out += "  " + mw + ": (req: any, res: any, next: () => void) => void;\n";
        out += "}\n";
    }
    if (needsReadQuery) out += kReadQuery;
    if (!module.Actions.empty()) out += kZodDetails;
    out += "\nexport function " + base + "Router(router: any, service: I" + module.Name + "Service";
    if (!middleware.empty()) out += ", middleware: Middleware";
    out += "): void {\n";
    for (const ast::Action* a : registrationOrder(module)) writeRouteHandler(out, index, module, *a);
    out += "}\n";
    return sink.Write("routes/" + base + ".routes.ts", std::move(out));
}

}  // namespace zarn::node
