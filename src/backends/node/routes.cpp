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
#include "emitter/path_template.h"
#include "emitter/tshelpers/tstext.h"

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

// effectiveFields lists a model's fields with those it inherits, as
// ContractIndex::EffectiveFields does, each with its resolved reference. A
// chain of a few fields is searched in place; a long one goes through a map.
struct FieldAt {
    const ast::Field* field;
    const Index::FieldRef* ref;
};

void effectiveFields(const Index& index, std::size_t model, std::vector<FieldAt>& out) {
    out.clear();
    const auto& models = index.Contract().Models;
    std::vector<std::size_t> chain;
    std::size_t total = 0;
    for (std::size_t p = model; p != Index::npos && chain.size() <= models.size(); p = index.Parent(p)) {
        chain.push_back(p);
        total += models[p].Fields.size();
    }
    constexpr std::size_t kInPlace = 32;
    std::unordered_map<std::string_view, std::size_t> at;  // field name -> place in out, for long chains
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const auto& fields = models[*it].Fields;
        const auto refs = index.Fields(*it);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const FieldAt entry{&fields[i], &refs[i]};
            std::size_t slot = out.size();
            if (total <= kInPlace) {
                for (std::size_t k = 0; k < out.size(); ++k) {
                    if (out[k].field->Name == fields[i].Name) {
                        slot = k;
                        break;
                    }
                }
            } else {
                slot = at.try_emplace(fields[i].Name, out.size()).first->second;
            }
            if (slot == out.size())
                out.push_back(entry);
            else
                out[slot] = entry;
        }
    }
}

// appendQueryKinds appends the fields of a query model (inherited ones
// first) that need converting, as TypeScript tuples; nothing when every
// field is a text.
void appendQueryKindsOf(std::string& out, const Index& index, std::size_t pos, std::vector<FieldAt>& scratch);

void appendQueryKinds(std::string& out, const Index& index, const std::string& query,
                      std::vector<FieldAt>& scratch) {
    const std::size_t pos = index.ModelPos(query);
    if (pos == Index::npos) return;
    auto [memo, fresh] = index.queryKinds().try_emplace(pos);
    if (!fresh) {
        out += memo->second;
        return;
    }
    const std::size_t start = out.size();
    appendQueryKindsOf(out, index, pos, scratch);
    memo->second.assign(out, start, std::string::npos);
}

void appendQueryKindsOf(std::string& out, const Index& index, std::size_t pos, std::vector<FieldAt>& scratch) {
    effectiveFields(index, pos, scratch);
    bool first = true;
    for (const FieldAt& e : scratch) {
        const ast::Field& f = *e.field;
        std::string_view kind = "string";
        bool list = f.IsArray;
        if (f.IsMap) {
            kind = "json";
            list = false;
        } else if (f.Type == "int" || f.Type == "float") {
            kind = "number";
        } else if (f.Type == "bool") {
            kind = "boolean";
        } else if (e.ref->type.model != Index::npos) {
            kind = "json";
        }
        if (kind == "string" && !list) continue;
        if (!first) out += ", ";
        first = false;
        out += '[';
        tshelpers::AppendQuoted(out, f.Name);
        emitter::Append(out, ", '", kind, list ? "', true]" : "', false]");
    }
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

// shadows tells whether the route of path `a` shadows that of path `b`
// (same method assumed). It walks both paths segment by segment and
// classifies only the segments that differ.
bool shadows(std::string_view a, std::string_view b) {
    bool wider = false;
    std::size_t ia = 0, ib = 0;
    while (true) {
        const std::size_t ea = a.find('/', ia), eb = b.find('/', ib);
        const std::string_view sa = a.substr(ia, ea == std::string_view::npos ? ea : ea - ia);
        const std::string_view sb = b.substr(ib, eb == std::string_view::npos ? eb : eb - ib);
        if (sa != sb) {
            if (kindOf(sa) != SegmentKind::Param) return false;
            const SegmentKind kb = kindOf(sb);
            if (kb == SegmentKind::Mixed) return false;
            wider |= kb == SegmentKind::Fixed;
        }
        if (ea == std::string_view::npos || eb == std::string_view::npos)
            return ea == std::string_view::npos && eb == std::string_view::npos && wider;
        ia = ea + 1;
        ib = eb + 1;
    }
}

// registrationOrder gives the module's action positions in the order their
// routes are registered; paths are the actions' full paths.
std::vector<std::size_t> registrationOrder(const ast::Module& module, const std::vector<std::string_view>& paths) {
    // A module of a few routes compares every pair; that is cheaper than
    // building the lookup tables below.
    constexpr std::size_t kPairwise = 32;
    if (module.Actions.size() <= kPairwise) {
        std::vector<std::size_t> order;
        order.reserve(module.Actions.size());
        for (std::size_t i = 0; i < module.Actions.size(); ++i) {
            const ast::Action& b = module.Actions[i];
            std::size_t at = order.size();
            for (std::size_t j = 0; j < order.size(); ++j) {
                const std::size_t k = order[j];
                if (module.Actions[k].Method == b.Method && shadows(paths[k], paths[i])) {
                    at = j;
                    break;
                }
            }
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), i);
        }
        return order;
    }

    using Slot = std::list<std::size_t>::iterator;
    std::list<std::size_t> order;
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
            std::unordered_set<std::size_t> wanted;
            for (Slot s : shadowing) wanted.insert(*s);
            for (at = order.begin(); at != order.end() && wanted.count(*at) == 0; ++at) {
            }
        }
        Slot mine = order.insert(at, i);
        byKey[shapeKey(b.Method, shape, shape.mask)].push_back(mine);
        if (seenMasks[group].insert(shape.mask).second) masksByGroup[group].push_back(shape.mask);
    }
    return {order.begin(), order.end()};
}

// RouteKinds holds, for one action, the readQuery tuples of the model its
// query string carries as input (a GET's input) and of its query model.
struct RouteKinds {
    std::string input;
    std::string query;
};

// appendFromQuery writes the line that parses a model carried by the query
// string into `var`.
void appendFromQuery(std::string& out, std::string_view var, const std::string& model, const std::string& kinds) {
    emitter::Append(out, "      const ", var, " = ", model);
    if (kinds.empty())
        out += "Schema.parse(req.query);\n";
    else
        emitter::Append(out, "Schema.parse(readQuery(req.query, [", kinds, "]));\n");
}

// writeRouteHandler appends the handler of one action; call is scratch space.
void writeRouteHandler(std::string& out, const ast::Action& a, std::string_view fullPath, const RouteKinds& kinds,
                       std::string& call) {
    if (!a.Description.empty()) {
        out += "\n  // ";
        tshelpers::AppendDocText(out, a.Description);
        out += '\n';
    }
    out += "\n  router.";
    emitter::AppendUnicodeLower(out, a.Method);  // lower case, as nodeFileBase spells it
    out += '(';
    tshelpers::AppendQuoted(out, fullPath);
    out += ", ";
    for (const auto& mw : a.Middleware) emitter::Append(out, "middleware.", mw, ", ");
    out += "async (req: any, res: any) => {\n"
           "    try {\n";

    // The service call's arguments: path parameters, input, query.
    call.assign("service.");
    call += a.Name;
    call += '(';
    bool firstArg = true;
    auto arg = [&](std::string_view head, std::string_view name) {
        if (!firstArg) call += ", ";
        firstArg = false;
        call += head;
        call += name;
    };
    emitter::ForEachParam(fullPath, [&](std::string_view p) { arg("req.params.", p); });
    if (!a.Input.empty()) {
        // A GET request has no body, so the client sends a GET's input in
        // the query string.
        if (a.Method == "GET")
            appendFromQuery(out, "input", a.Input, kinds.input);
        else
            emitter::Append(out, "      const input = ", a.Input, "Schema.parse(req.body);\n");
        arg("", "input");
    }
    if (!a.Query.empty()) {
        appendFromQuery(out, "query", a.Query, kinds.query);
        arg("", "query");
    }
    call += ')';
    if (a.Output.empty()) {
        // No output: an empty body, whatever the service resolved with.
        emitter::Append(out, "      await ", call, ";\n");
        const char* status = a.Method == "DELETE" ? "204" : a.Method == "POST" ? "201" : "200";
        emitter::Append(out, "      res.status(", status, ").end();\n");
    } else if (a.Method == "POST") {
        emitter::Append(out, "      const result = await ", call, ";\n");
        out += "      res.status(201).json(result);\n";
    } else {
        emitter::Append(out, "      const result = await ", call, ";\n");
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
    const std::string& base = index.base(module);
    const auto middleware = emitter::CollectModuleMiddleware(module);
    const std::size_t count = module.Actions.size();

    // Full paths, by action position, as views of one text.
    std::string pathText;
    pathText.reserve(count * module.Prefix.size() + [&] {
        std::size_t n = 0;
        for (const auto& a : module.Actions) n += a.Path.size();
        return n;
    }());
    for (const auto& a : module.Actions) emitter::Append(pathText, module.Prefix, a.Path);
    std::vector<std::string_view> paths;
    paths.reserve(count);
    for (std::size_t i = 0, at = 0; i < count; ++i) {
        const std::size_t size = module.Prefix.size() + module.Actions[i].Path.size();
        paths.push_back(std::string_view(pathText).substr(at, size));
        at += size;
    }

    // What each action's query string converts, worked out once.
    std::vector<RouteKinds> kinds(count);
    std::vector<FieldAt> scratch;
    bool needsReadQuery = false;
    for (std::size_t i = 0; i < count; ++i) {
        const ast::Action& a = module.Actions[i];
        if (a.Method == "GET" && !a.Input.empty()) appendQueryKinds(kinds[i].input, index, a.Input, scratch);
        if (!a.Query.empty()) appendQueryKinds(kinds[i].query, index, a.Query, scratch);
        needsReadQuery |= !kinds[i].input.empty() || !kinds[i].query.empty();
    }

    // Request schemas: bodies first, then queries, each once.
    // A short list is searched in place; a set takes over for a long one.
    constexpr std::size_t kFew = 16;
    std::vector<std::string_view> schemas;
    std::unordered_set<std::string_view> haveSchema;
    auto addSchema = [&](std::string_view name) {
        if (schemas.size() < kFew) {
            if (std::find(schemas.begin(), schemas.end(), name) == schemas.end()) schemas.push_back(name);
            return;
        }
        if (haveSchema.empty()) haveSchema.insert(schemas.begin(), schemas.end());
        if (haveSchema.insert(name).second) schemas.push_back(name);
    };
    for (const auto& a : module.Actions)
        if (!a.Input.empty()) addSchema(a.Input);
    for (const auto& a : module.Actions)
        if (!a.Query.empty()) addSchema(a.Query);

    std::string out;
    out.reserve(4096 + 768 * count);
    emitter::Append(out, kBanner, "import type { I", module.Name, "Service } from '../interfaces/I", module.Name,
                    "Service';\n");
    if (!schemas.empty()) {
        out += "import { ";
        for (std::size_t i = 0; i < schemas.size(); ++i) {
            if (i > 0) out += ", ";
            emitter::Append(out, schemas[i], "Schema");
        }
        out += " } from '../schemas/schemas';\n";
    }
    if (!middleware.empty()) {
        out += "\nexport interface Middleware {\n";
        for (const auto& mw : middleware)
            emitter::Append(out, "  ", mw, ": (req: any, res: any, next: () => void) => void;\n");
        out += "}\n";
    }
    if (needsReadQuery) out += kReadQuery;
    if (count > 0) out += kZodDetails;
    emitter::Append(out, "\nexport function ", base, "Router(router: any, service: I", module.Name, "Service");
    if (!middleware.empty()) out += ", middleware: Middleware";
    out += "): void {\n";
    std::string call;
    for (std::size_t i : registrationOrder(module, paths))
        writeRouteHandler(out, module.Actions[i], paths[i], kinds[i], call);
    out += "}\n";
    std::string path = "routes/";
    emitter::Append(path, base, ".routes.ts");
    return sink.Write(path, std::move(out));
}

}  // namespace zarn::node
