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

// appendQueryKinds appends every field of a query model (inherited ones
// first) as a parseQuery tuple: its name, how its text reads, and whether it
// is a list.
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
        } else if (f.Type == "int") {
            kind = "int";
        } else if (f.Type == "float") {
            kind = "float";
        } else if (f.Type == "bool") {
            kind = "bool";
        } else if (e.ref->type.model != Index::npos) {
            kind = "json";
        }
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

// appendFromQuery writes the line that parses a model carried by the query
// string into `var`; the model's fields are declared once per file as
// fieldsOf<Model>.
void appendFromQuery(std::string& out, const Index& index, std::string_view var, const std::string& model) {
    emitter::Append(out, "      const ", var, " = parseQuery(", index.schema(model), ", req.query, fieldsOf", model,
                    ");\n");
}

// readsBody tells whether an action's input comes in the request body.
bool readsBody(const ast::Action& a) { return !a.Input.empty() && a.Method != "GET"; }

// writeRouteHandler appends the handler of one action; call is scratch space.
void writeRouteHandler(std::string& out, const Index& index, const ast::Action& a, std::string_view fullPath,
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
    // The body is read after the middleware, which may refuse the request.
    if (readsBody(a)) out += "readBody, ";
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
            appendFromQuery(out, index, "input", a.Input);
        else
            emitter::Append(out, "      const input = parseBody(", index.schema(a.Input), ", req.body);\n");
        arg("", "input");
    }
    if (!a.Query.empty()) {
        appendFromQuery(out, index, "query", a.Query);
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
           "      sendError(req, res, err);\n"
           "    }\n"
           "  });\n";
}

}  // namespace

Status emitRoutes(const Index& index, emitter::OutputSink& sink, const ast::Module& module) {
    const ModuleNames& names = index.names(module);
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

    // The models read from query strings, in first-appearance order, and
    // whether any action reads a body.
    std::vector<std::string_view> queried;
    std::unordered_set<std::string_view> haveQueried;
    bool readsBodies = false;
    for (const auto& a : module.Actions) {
        if (a.Method == "GET" && !a.Input.empty() && haveQueried.insert(a.Input).second) queried.push_back(a.Input);
        if (!a.Query.empty() && haveQueried.insert(a.Query).second) queried.push_back(a.Query);
        readsBodies |= readsBody(a);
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
    emitter::Append(out, kBanner, "import type { ", names.Service, " } from '../interfaces/", names.Service, "';\n");
    if (!schemas.empty()) {
        out += "import { ";
        for (std::size_t i = 0; i < schemas.size(); ++i) {
            if (i > 0) out += ", ";
            out += index.schema(schemas[i]);
        }
        out += " } from '../schemas/schemas';\n";
    }
    // The shared runtime, as far as this router uses it.
    if (count > 0) {
        std::vector<std::string_view> runtime;
        if (readsBodies) runtime.insert(runtime.end(), {"parseBody", "readBody"});
        if (!queried.empty()) runtime.insert(runtime.end(), {"parseQuery", "type QueryField"});
        runtime.push_back("knownRoute");
        if (!middleware.empty()) runtime.push_back("requireMiddleware");
        if (count > 0) runtime.push_back("sendError");
        out += "import { ";
        for (std::size_t i = 0; i < runtime.size(); ++i) {
            if (i > 0) out += ", ";
            out += runtime[i];
        }
        out += " } from './runtime';\n";
    }
    if (!middleware.empty()) {
        out += "\nexport interface Middleware {\n";
        for (const auto& mw : middleware)
            emitter::Append(out, "  ", mw, ": (req: any, res: any, next: (err?: unknown) => void) => void;\n");
        out += "}\n";
    }
    // Each query model's fields, as parseQuery reads them (inherited ones
    // first), written once however many actions read it.
    if (!queried.empty()) {
        out += '\n';
        std::vector<FieldAt> scratch;
        for (std::string_view q : queried) {
            emitter::Append(out, "const fieldsOf", q, ": QueryField[] = [");
            appendQueryKinds(out, index, std::string(q), scratch);
            out += "];\n";
        }
    }
    emitter::Append(out, "\nexport function ", names.Router, "(router: any, service: ", names.Service);
    if (!middleware.empty()) out += ", middleware: Middleware";
    out += "): void {\n";
    if (!middleware.empty()) {
        // A hook left out fails here, when the router is built.
        out += "  requireMiddleware(";
        tshelpers::AppendQuoted(out, names.Router);
        out += ", middleware, [";
        for (std::size_t i = 0; i < middleware.size(); ++i) {
            if (i > 0) out += ", ";
            tshelpers::AppendQuoted(out, middleware[i]);
        }
        out += "]);\n";
    }
    std::string call;
    const std::vector<std::size_t> order = registrationOrder(module, paths);
    for (std::size_t i : order) writeRouteHandler(out, index, module.Actions[i], paths[i], call);
    // The routes finishRouter answers 404 and 405 from.
    if (count > 0) out += '\n';
    for (std::size_t i : order) {
        out += "  knownRoute(router, ";
        tshelpers::AppendQuoted(out, module.Actions[i].Method);
        out += ", ";
        tshelpers::AppendQuoted(out, paths[i]);
        out += ");\n";
    }
    out += "}\n";
    return sink.Write(names.RoutesFile(), std::move(out));
}

}  // namespace zarn::node
