// routes/<m>.routes.ts: the router factory that binds every action of a
// module to an Express-style router, validates bodies and queries with the
// Zod schemas and turns results and errors into responses.
#include <algorithm>
#include <list>
#include <unordered_map>
#include <unordered_set>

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
        chain.push_back(m);
    std::reverse(chain.begin(), chain.end());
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

// A route `a` shadows a route `b` of the same method when every request path
// that `b` matches is matched by `a` as well, while `a` also matches paths
// that `b` does not: they have as many segments, and wherever they differ `a`
// has a parameter and `b` either a parameter too or a fixed text, with at
// least one fixed text. So `a` shadows `b` exactly when `b`, read with `a`'s
// parameter positions blanked out, equals `a` read the same way, and `b` has
// a fixed text at one of those positions at least. registrationOrder looks
// routes up by that blanked-out key, so a module of many routes costs linear
// time instead of comparing every pair.
enum class SegmentKind { Param, Fixed, Mixed };

struct RouteShape {
    std::vector<std::string_view> segs;
    std::vector<SegmentKind> kinds;
    std::string mask;  // '1' at every parameter position
};

// kindOf classifies a segment the way ExtractPathParams reads it: a
// parameter is ":" and an identifier, and only that makes the whole segment
// a parameter.
SegmentKind kindOf(std::string_view seg) {
    auto identStart = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    auto ident = [&](char c) { return identStart(c) || (c >= '0' && c <= '9'); };
    bool any = false;
    for (std::size_t i = 0; i + 1 < seg.size() && !any; ++i) any = seg[i] == ':' && identStart(seg[i + 1]);
    if (!any) return SegmentKind::Fixed;
    if (seg[0] == ':' && identStart(seg[1]) && std::all_of(seg.begin() + 2, seg.end(), ident)) return SegmentKind::Param;
    return SegmentKind::Mixed;
}

RouteShape routeShape(std::string_view path) {
    RouteShape r;
    r.segs = segments(path);
    for (auto seg : r.segs) {
        SegmentKind k = kindOf(seg);
        r.kinds.push_back(k);
        r.mask.push_back(k == SegmentKind::Param ? '1' : '0');
    }
    return r;
}

// shapeKey is the key of a route read through a parameter mask.
std::string shapeKey(const std::string& method, const RouteShape& r, const std::string& mask) {
    std::string key = method;
    key += '\0';
    key += mask;
    for (std::size_t i = 0; i < r.segs.size(); ++i) {
        key += '\0';
        if (mask[i] == '0') key += r.segs[i];
    }
    return key;
}

// shadows tells whether route `a` shadows route `b` (same method assumed).
bool shadows(const RouteShape& a, const RouteShape& b) {
    if (a.segs.size() != b.segs.size()) return false;
    bool wider = false;
    for (std::size_t i = 0; i < a.segs.size(); ++i) {
        if (a.segs[i] == b.segs[i]) continue;
        if (a.kinds[i] != SegmentKind::Param || b.kinds[i] == SegmentKind::Mixed) return false;
        wider |= b.kinds[i] == SegmentKind::Fixed;
    }
    return wider;
}

std::vector<const ast::Action*> registrationOrder(const ast::Module& module) {
    std::vector<std::string> paths;
    paths.reserve(module.Actions.size());
    for (const auto& a : module.Actions) paths.push_back(module.Prefix + a.Path);

    // A module of a few routes compares every pair; that is cheaper than
    // building the lookup tables below.
    constexpr std::size_t kPairwise = 32;
    if (module.Actions.size() <= kPairwise) {
        std::vector<const ast::Action*> order;
        std::vector<RouteShape> shapes;  // parallel to order
        for (std::size_t i = 0; i < module.Actions.size(); ++i) {
            const ast::Action& b = module.Actions[i];
            RouteShape bs = routeShape(paths[i]);
            std::size_t at = order.size();
            for (std::size_t j = 0; j < order.size(); ++j) {
                if (order[j]->Method == b.Method && shadows(shapes[j], bs)) {
                    at = j;
                    break;
                }
            }
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), &b);
            shapes.insert(shapes.begin() + static_cast<std::ptrdiff_t>(at), std::move(bs));
        }
        return order;
    }

    using Slot = std::list<const ast::Action*>::iterator;
    std::list<const ast::Action*> order;
    std::unordered_map<std::string, std::vector<Slot>> byKey;                 // routes by their own key
    std::unordered_map<std::string, std::vector<std::string>> masksByGroup;  // method + segment count -> masks
    std::unordered_map<std::string, std::unordered_set<std::string>> seenMasks;

    for (std::size_t i = 0; i < module.Actions.size(); ++i) {
        const ast::Action& b = module.Actions[i];
        RouteShape shape = routeShape(paths[i]);
        std::string group = b.Method + "\0" + std::to_string(shape.segs.size());

        // Every earlier route that shadows this one.
        std::vector<Slot> shadowing;
        for (const auto& mask : masksByGroup[group]) {
            bool fits = true, wider = false;
            for (std::size_t k = 0; k < mask.size() && fits; ++k) {
                if (mask[k] == '0') continue;
                if (shape.kinds[k] == SegmentKind::Mixed) fits = false;
                if (shape.kinds[k] == SegmentKind::Fixed) wider = true;
            }
            if (!fits || !wider) continue;
            auto it = byKey.find(shapeKey(b.Method, shape, mask));
            if (it != byKey.end()) shadowing.insert(shadowing.end(), it->second.begin(), it->second.end());
        }

        Slot at = order.end();
        if (shadowing.size() == 1) {
            at = shadowing[0];
        } else if (!shadowing.empty()) {
            // Several routes shadow this one: it goes before the first of them.
            std::unordered_set<const ast::Action*> wanted;
            for (Slot s : shadowing) wanted.insert(*s);
            for (at = order.begin(); at != order.end() && wanted.count(*at) == 0; ++at) {
            }
        }
        Slot mine = order.insert(at, &b);
        byKey[shapeKey(b.Method, shape, shape.mask)].push_back(mine);
        if (seenMasks[group].insert(shape.mask).second) masksByGroup[group].push_back(shape.mask);
    }
    return {order.begin(), order.end()};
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
    std::unordered_set<std::string> haveSchema;
    auto addSchema = [&](const std::string& name) {
        std::string s = name + "Schema";
        if (haveSchema.insert(s).second) schemas.push_back(std::move(s));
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
