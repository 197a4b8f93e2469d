/*
 * Renders a parsed contract as one JSON text by walking its models, modules and enums in the order
 * their lists hold them. The nested lambdas all write to the same json::Writer, so the order of
 * the calls is the order of the keys, and an object or array left open would swallow whatever is
 * written next. Small helpers decide how empty values look: left out, null or an empty array.
 * Source files, line numbers and the import list are not written.
 */
#include "contract/ast.h"

#include "contract/scalars.h"

#include "support/jsonwriter.h"

namespace zarn::ast {

bool isScalarType(const std::string& n) { return IsScalar(n); }

namespace {

// An empty text drops the key altogether, so the output does not tell an unset value from one set
// to "".
void optional(json::Writer& w, const char* k, const std::string& v) {
    if (!v.empty()) w.field(k, v);
}

void flag(json::Writer& w, const char* k, bool v) {
    if (v) w.field(k, true);
}

// An empty list is written as null, not as []. The callback must write exactly one value per item,
// since it runs inside the open array.
template <typename T, typename F>
void list(json::Writer& w, const char* k, const std::vector<T>& items, F each) {
    w.key(k);
    if (items.empty()) {
        w.null();
        return;
    }
    w.beginArray();
    for (const auto& it : items) each(it);
    w.endArray();
}

}  // namespace

std::string toJSON(const AST& a) {
    json::Writer w;
    w.beginObject();
    w.field("astVersion", a.ASTVersion);
    list(w, "models", a.Models, [&](const Model& m) {
        w.beginObject();
        w.field("name", m.Name);
        optional(w, "description", m.Description);
        optional(w, "extends", m.Extends);
        list(w, "fields", m.Fields, [&](const Field& f) {
            w.beginObject();
            w.field("name", f.Name);
            w.field("type", f.Type);
            flag(w, "optional", f.Optional);
            flag(w, "isArray", f.IsArray);
            flag(w, "isMap", f.IsMap);
            optional(w, "mapValueType", f.MapValueType);
            optional(w, "default", f.Default);
            w.endObject();
        });
        w.endObject();
    });
    list(w, "modules", a.Modules, [&](const Module& m) {
        w.beginObject();
        w.field("name", m.Name);
        optional(w, "description", m.Description);
        optional(w, "prefix", m.Prefix);
        list(w, "actions", m.Actions, [&](const Action& ac) {
            w.beginObject();
            w.field("name", ac.Name);
            optional(w, "description", ac.Description);
            w.field("method", ac.Method);
            w.field("path", ac.Path);
            w.field("input", ac.Input);
            w.field("output", ac.Output);
            flag(w, "outputArray", ac.OutputArray);
            optional(w, "query", ac.Query);
            // Written without list(), so an action with no middleware gets [] where other empty
            // lists get null.
            w.key("middleware");
            w.beginArray();
            for (const auto& mw : ac.Middleware) w.string(mw);
            w.endArray();
            w.endObject();
        });
        w.endObject();
    });
    // With no enums the key is missing, while models and modules are still written as null when
    // empty.
    if (!a.Enums.empty()) {
        list(w, "enums", a.Enums, [&](const Enum& e) {
            w.beginObject();
            w.field("name", e.Name);
            optional(w, "description", e.Description);
            list(w, "values", e.Values, [&](const std::string& v) { w.string(v); });
            w.endObject();
        });
    }
    w.endObject();
    return w.take();
}

}  // namespace zarn::ast
