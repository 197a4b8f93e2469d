/*
 * Compares the description with the parsed export, operations first, then imported types, then
 * component schemas that became no type, and gathers the mismatches in one list. Source reads the
 * description's side: at() finds the schema a type came from, deref() follows references across
 * files, and flatten() collects properties with the places that declare them. flattenExported()
 * builds the matching view of the export. The name-to-pointer maps in imported.From join the two
 * sides, so pointers built here must be spelled as the import spelled them. Matching against the
 * reported losses comes last because it needs the complete list.
 */
#include "import/roundtrip.h"

#include <map>
#include <set>

#include "import/document.h"

namespace zarn::importer {
namespace {

// A path item also has keys that are not operations, such as "parameters" or "summary"; these
// names filter them out.
constexpr const char* kMethods[] = {"get", "put", "post", "delete", "options", "head", "patch", "trace"};

struct Prop {
    // The first place flatten() meets the property. Differences are reported here, while the
    // places in also serve to match losses.
    std::string pointer;
    std::vector<std::string> also;  // the property declared again in another part
};

// Holds a reference to the Files object, which must outlive it. The Json pointers it hands out
// point into the parsed documents and are not copies.
class Source {
public:
    explicit Source(Files& files) : files_(files) {}

    // at resolves "rel#/pointer" to a value and the file holding it.
    const Json* at(const std::string& where, const SourceFile** file) {
        // "models/pet.yaml#/properties/id" splits into the file "models/pet.yaml" and the pointer
        // "/properties/id". An empty file part, as in "#/definitions/Pet", means the root
        // document.
        const std::size_t hash = where.find('#');
        const std::string rel = where.substr(0, hash);
        const SourceFile* f = &files_.Root();
        if (!rel.empty()) {
            auto r = files_.Resolve(files_.Root(), rel);
            if (!r.ok()) return nullptr;
            f = *r;
        }
        *file = f;
        return walk(&f->Doc, where.substr(hash + 1));
    }

    // deref follows $ref; where is updated to the target's pointer.
    const Json* deref(const Json* v, const SourceFile*& file, std::string& where) {
        // A target may itself be a reference, so the loop runs until a value has no $ref. The
        // limit of 64 hops ends a circle of references.
        for (int hops = 0; v != nullptr && v->is_object() && v->contains("$ref") && hops < 64; ++hops) {
            if (!(*v)["$ref"].is_string()) return nullptr;
            const std::string ref = (*v)["$ref"].get<std::string>();
            const std::size_t hash = ref.find('#');
            const std::string rel = ref.substr(0, hash);
            if (!rel.empty()) {
                // Resolved from the file being read, not from the root as in at(), because a
                // relative reference is written from the place of its own file. Updating file
                // makes the next hop start from the new one.
                auto r = files_.Resolve(*file, rel);
                if (!r.ok()) return nullptr;
                file = *r;
            }
            // A reference without '#' names a whole document, which walk() takes as the empty
            // pointer.
            const std::string ptr = hash == std::string::npos ? "" : ref.substr(hash + 1);
            where = file->Rel + "#" + ptr;
            v = walk(&file->Doc, ptr);
        }
        return v;
    }

    // flatten collects an object schema's properties: its own, its allOf
    // parts' and its oneOf/anyOf alternatives' (which require nothing).
    void flatten(const Json* v, const SourceFile* file, std::string where, std::map<std::string, Prop>& props,
                 std::set<std::string>& required, bool countRequired, int depth) {
        // A schema can contain itself through allOf, oneOf or anyOf; calls deeper than 32 add
        // nothing, which ends the recursion.
        if (depth > 32) return;
        // file and where are this call's own copies, so following a reference moves the base for
        // the parts below but not for the caller's next part. Property pointers then name the
        // schema that really declares them.
        v = deref(v, file, where);
        if (v == nullptr || !v->is_object()) return;
        // countRequired is false inside a oneOf or anyOf alternative and stays false for what is
        // nested there: a property one alternative demands may be absent from a value that matches
        // another.
        if (countRequired && v->contains("required") && (*v)["required"].is_array())
            for (const auto& r : (*v)["required"])
                if (r.is_string()) required.insert(r.get<std::string>());
        // A union's discriminator is always there.
        if (countRequired && (v->contains("oneOf") || v->contains("anyOf")) && v->contains("discriminator") &&
            (*v)["discriminator"].is_object() && (*v)["discriminator"].contains("propertyName") &&
            (*v)["discriminator"]["propertyName"].is_string())
            required.insert((*v)["discriminator"]["propertyName"].get<std::string>());
        // Parts are visited before the schema's own properties. If an inline part and the schema
        // both declare "id", the pointer ends in "/allOf/0/properties/id" and the schema's own
        // place goes to also.
        if (auto all = v->find("allOf"); all != v->end() && all->is_array())
            for (std::size_t i = 0; i < all->size(); ++i)
                flatten(&(*all)[i], file, where + "/allOf/" + std::to_string(i), props, required, countRequired,
                        depth + 1);
        for (const char* u : {"oneOf", "anyOf"}) {
            auto alts = v->find(u);
            if (alts == v->end() || !alts->is_array()) continue;
            for (std::size_t i = 0; i < alts->size(); ++i)
                flatten(&(*alts)[i], file, where + "/" + u + "/" + std::to_string(i), props, required, false,
                        depth + 1);
        }
        if (auto p = v->find("properties"); p != v->end() && p->is_object())
            for (auto it = p->begin(); it != p->end(); ++it) {
                const std::string at = where + "/properties/" + PointerToken(it.key());
                // emplace leaves an existing entry untouched, so a repeated key adds its place to
                // also and does not replace the first pointer.
                auto [e, fresh] = props.emplace(it.key(), Prop{at, {}});
                if (!fresh) e->second.also.push_back(at);
            }
    }

private:
    static const Json* walk(const Json* v, const std::string& ptr) {
        if (ptr.empty()) return v;
        // Starts at 1 to skip the leading '/'. "/paths/~1pets/get" is read as the keys "paths",
        // "/pets" and "get".
        std::size_t i = 1;
        while (v != nullptr) {
            std::size_t j = ptr.find('/', i);
            std::string raw = ptr.substr(i, j == std::string::npos ? std::string::npos : j - i), token;
            for (std::size_t k = 0; k < raw.size(); ++k) {
                if (raw[k] == '~' && k + 1 < raw.size()) {
                    // "~0" stands for '~' and "~1" for '/'. Decoding after the split keeps a
                    // decoded '/' from acting as a separator, and the single pass turns "~01" into
                    // "~1", not into "/".
                    token += raw[k + 1] == '0' ? '~' : '/';
                    ++k;
                } else {
                    token += raw[k];
                }
            }
            if (v->is_object()) {
                auto it = v->find(token);
                v = it == v->end() ? nullptr : &*it;
            } else if (v->is_array()) {
                std::size_t idx = 0;
                // Builds the index digit by digit: "12" gives 1, then 1 * 10 + 2 = 12. An index
                // past the end yields null.
                for (char c : token) idx = idx * 10 + static_cast<std::size_t>(c - '0');
                v = idx < v->size() ? &(*v)[idx] : nullptr;
            } else {
                v = nullptr;
            }
            if (j == std::string::npos) break;
            i = j + 1;
        }
        return v;
    }

    Files& files_;
};

// The export's schemas, flattened the same way: allOf of a parent's
// reference and the model's own object.
void flattenExported(const nlohmann::json& schemas, const std::string& name, std::map<std::string, std::string>& props,
                     std::set<std::string>& required, int depth) {
    // An unknown name adds nothing, and the depth limit ends a circle of parents.
    if (depth > 64 || !schemas.contains(name)) return;
    const nlohmann::json& s = schemas[name];
    auto own = [&](const nlohmann::json& o) {
        // The first model to declare a property stays its owner, so with the parent's reference
        // listed first a redeclared property belongs to the parent. The caller looks up
        // "owner.property" in From.Members.
        if (o.contains("properties"))
            for (auto it = o["properties"].begin(); it != o["properties"].end(); ++it) props.emplace(it.key(), name);
        if (o.contains("required"))
            for (const auto& r : o["required"]) required.insert(r.get<std::string>());
    };
    if (s.contains("allOf")) {
        for (const auto& part : s["allOf"]) {
            // The prefix "#/components/schemas/" is 21 characters long, so substr(21) leaves "Pet"
            // of "#/components/schemas/Pet". References in the export must have this form.
            if (part.contains("$ref"))
                flattenExported(schemas, part["$ref"].get<std::string>().substr(21), props, required, depth + 1);
            else
                own(part);
        }
    } else {
        own(s);
    }
}

}  // namespace

Result<std::vector<Difference>> CompareRoundTrip(const std::string& rootPath, const Imported& imported,
                                                 const std::string& exported) {
    auto files = Files::Open(rootPath);
    if (!files.ok()) return files.error();
    Source src(**files);
    // With exceptions turned off, bad input gives a discarded value, which the next line turns
    // into an error result.
    const nlohmann::json out = nlohmann::json::parse(exported, nullptr, false);
    if (out.is_discarded()) return errorf("the export is not JSON");
    std::vector<Difference> diffs;
    auto differ = [&](std::string pointer, std::string message) { diffs.push_back({std::move(pointer), std::move(message)}); };

    // Operations, found in the export by the operationId of their action.
    std::map<std::string, std::string> actionAt;  // source pointer -> operationId
    // The import maps operationId to pointer; the walk below starts from pointers, so the map is
    // turned round.
    for (const auto& [id, at] : imported.From.Operations) actionAt[at] = id;
    std::map<std::string, std::pair<std::string, std::string>> exportedOps;  // operationId -> path, method
    // Each member of an exported path item is taken as an operation with a string operationId. out
    // is const, so operator[] cannot add a missing key: "paths" must be there.
    for (auto p = out["paths"].begin(); p != out["paths"].end(); ++p)
        for (auto m = p->begin(); m != p->end(); ++m) exportedOps[(*m)["operationId"].get<std::string>()] = {p.key(), m.key()};
    const Json& doc = (*files)->Root().Doc;
    if (auto paths = doc.find("paths"); paths != doc.end() && paths->is_object()) {
        for (auto p = paths->begin(); p != paths->end(); ++p) {
            // itemAt keeps the place under "#/paths" even when the item is a reference to
            // somewhere else; deref() moves where instead. Operation pointers are built from
            // itemAt.
            const std::string itemAt = "#/paths/" + PointerToken(p.key());
            const SourceFile* file = &(*files)->Root();
            std::string where = itemAt;
            const Json* item = src.deref(&p.value(), file, where);
            if (item == nullptr || !item->is_object()) continue;
            for (auto m = item->begin(); m != item->end(); ++m) {
                if (std::find(std::begin(kMethods), std::end(kMethods), m.key()) == std::end(kMethods)) continue;
                const std::string at = itemAt + "/" + m.key();
                // Two lookups in a row: "#/paths/~1pets/get" might give "Pets_List", and that
                // gives the pair "/pets", "get". A miss in either one ends as exportedOps.end().
                auto id = actionAt.find(at);
                auto op = id == actionAt.end() ? exportedOps.end() : exportedOps.find(id->second);
                if (op == exportedOps.end()) {
                    differ(at, "the operation is not in the export");
                    continue;
                }
                if (op->second.second != m.key()) differ(at, "exported as " + op->second.second);
                if (op->second.first != p.key()) differ(at, "exported under the path " + op->second.first);
            }
        }
    }

    // Schemas and enums, by the pointer each was made from.
    const nlohmann::json& schemas = out["components"]["schemas"];
    std::set<std::string> origins;
    for (const auto& [name, at] : imported.From.Types) {
        // Recorded before the checks below, so a schema that fails one of them is not reported
        // again as having no model or enum.
        origins.insert(at);
        const SourceFile* file = nullptr;
        const Json* s = src.at(at, &file);
        if (s == nullptr) {
            differ(at, "the schema cannot be read back");
            continue;
        }
        if (!schemas.contains(name)) {
            differ(at, name + " is not in the export");
            continue;
        }
        const nlohmann::json& e = schemas[name];
        // The exported form decides the comparison: an enum is compared by values and skips the
        // property comparison through the continue at its end.
        if (e.contains("enum")) {
            // The values as the document writes them: an enum list, a
            // const, or alternatives that are each a const.
            std::vector<std::pair<std::string, std::string>> listed;  // value, pointer
            if (s->contains("enum") && (*s)["enum"].is_array()) {
                const Json& list = (*s)["enum"];
                // Values that are not strings are passed over but still counted, so in ["a", 1,
                // "b"] the value "b" keeps the pointer "/enum/2".
                for (std::size_t i = 0; i < list.size(); ++i)
                    if (list[i].is_string()) listed.emplace_back(list[i].get<std::string>(), at + "/enum/" + std::to_string(i));
            } else if (s->contains("const") && (*s)["const"].is_string()) {
                listed.emplace_back((*s)["const"].get<std::string>(), at + "/const");
            } else {
                for (const char* u : {"oneOf", "anyOf"}) {
                    if (!s->contains(u) || !(*s)[u].is_array()) continue;
                    for (std::size_t i = 0; i < (*s)[u].size(); ++i) {
                        // A fresh copy for each alternative, since deref() may move it to another
                        // file and the next alternative must start from the schema's own.
                        const SourceFile* f = file;
                        std::string where = at + "/" + u + "/" + std::to_string(i);
                        const Json* alt = src.deref(&(*s)[u][i], f, where);
                        if (alt != nullptr && alt->is_object() && alt->contains("const") && (*alt)["const"].is_string())
                            listed.emplace_back((*alt)["const"].get<std::string>(), where + "/const");
                    }
                }
            }
            std::set<std::string> values, have;
            for (const auto& v : e["enum"]) have.insert(v.get<std::string>());
            for (const auto& [value, pointer] : listed) {
                values.insert(value);
                if (have.count(value) == 0) differ(pointer, "value " + Json(value).dump() + " is not in the export");
            }
            for (const auto& v : have) {
                if (values.count(v) != 0) continue;
                auto origin = imported.From.Members.find(name + "." + v);
                // Without a recorded member the difference falls back to the pointer of the whole
                // schema.
                differ(origin == imported.From.Members.end() ? at : origin->second, "value " + v + " is new in the export");
            }
            continue;
        }
        std::map<std::string, Prop> props;
        std::set<std::string> required;
        src.flatten(s, file, at, props, required, true, 0);
        std::map<std::string, std::string> haveProps;  // wire name -> the model declaring it
        std::set<std::string> haveRequired;
        flattenExported(schemas, name, haveProps, haveRequired, 0);
        for (const auto& [wire, p] : props) {
            if (haveProps.count(wire) == 0) {
                differ(p.pointer, "property " + wire + " is not in the export");
                // Must directly follow differ(), as back() is the difference just added.
                diffs.back().Also = p.also;
                continue;
            }
            // Compares two yes-or-no answers, so both directions count. A property absent from the
            // export has already left the loop and gets no second difference.
            if ((required.count(wire) != 0) != (haveRequired.count(wire) != 0)) {
                differ(p.pointer, std::string("property ") + wire + (required.count(wire) != 0 ? " is no longer required" : " is required in the export"));
                diffs.back().Also = p.also;
            }
        }
        for (const auto& [wire, owner] : haveProps) {
            if (props.count(wire) != 0) continue;
            auto origin = imported.From.Members.find(owner + "." + wire);
            differ(origin == imported.From.Members.end() ? at : origin->second, "property " + wire + " is new in the export");
        }
    }
    const bool v2 = doc.contains("swagger");
    const Json* components = nullptr;
    // Swagger 2.0 keeps its schemas in "definitions", 3.x in "components/schemas"; the pointer
    // prefix below must follow the same choice to match origins.
    if (v2 && doc.contains("definitions") && doc["definitions"].is_object()) components = &doc["definitions"];
    if (!v2 && doc.contains("components") && doc["components"].is_object() && doc["components"].contains("schemas") &&
        doc["components"]["schemas"].is_object())
        components = &doc["components"]["schemas"];
    if (components != nullptr) {
        for (auto it = components->begin(); it != components->end(); ++it) {
            const std::string at = (v2 ? "#/definitions/" : "#/components/schemas/") + PointerToken(it.key());
            if (origins.count(at) == 0) differ(at, "the schema has no model or enum of its own");
        }
    }

    auto covers = [](const std::string& loss, const std::string& at) {
        // The '/' test makes the match end at a whole token: a loss at "#/paths/~1pets" covers
        // "#/paths/~1pets/get" but not "#/paths/~1pets2". The size test comes first so that
        // at[loss.size()] stays in range.
        return at == loss ||
               (at.size() > loss.size() && at.compare(0, loss.size(), loss) == 0 && at[loss.size()] == '/');
    };
    for (auto& d : diffs) {
        for (const auto& l : imported.Losses) {
            bool hit = covers(l.Pointer, d.Pointer);
            // A loss at one of the property's other declarations announces the difference too.
            for (const auto& a : d.Also) hit = hit || covers(l.Pointer, a);
            if (hit) {
                d.Announced = true;
                break;
            }
        }
    }
    return diffs;
}

}  // namespace zarn::importer
