/*
 * Reads an OpenAPI 3 or Swagger 2.0 description and writes it as the files of a zarn project, with
 * a list of what could not be carried over. Importer::run checks the version, names and builds the
 * component schemas, turns the paths into modules and actions, and prints the result; later steps
 * use names the earlier ones gave. Schemas travel as Node values, whose key identifies them in
 * memo_, so a schema used twice becomes one type and a recursive model ends. What has no equal is
 * reported through loss and replaced by the nearest form or dropped, and the import goes on.
 */
#include "import/openapi_import.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "import/document.h"
#include "import/names.h"
#include "support/jsonwriter.h"

namespace zarn::importer {
namespace {

// A value of a description file and where it is.
struct Node {
    // Null when the value is absent. The node keeps its file and pointer even then, so that a
    // message can say where something was looked for. The value itself belongs to the SourceFile.
    const Json* v = nullptr;
    const SourceFile* file = nullptr;
    std::string ptr;  // JSON pointer inside the file, "" for the whole

    // For messages: the file relative to the root's folder, so a place in the root file reads
    // "#/paths/...".
    std::string at() const { return (file == nullptr ? std::string() : file->Rel) + "#" + ptr; }
    // For identity: the absolute path is unlike for any two files, so equal keys mean the same
    // place in the same file.
    std::string key() const { return (file == nullptr ? std::string() : file->Abs) + "#" + ptr; }
    // Works on an absent node or a value that is no object and gives an absent node, so calls can
    // be chained without a test after each step. The pointer is escaped here, which keeps keys in
    // one spelling.
    Node child(std::string_view k) const {
        const Json* c = nullptr;
        if (v != nullptr && v->is_object()) {
            auto it = v->find(std::string(k));
            if (it != v->end()) c = &*it;
        }
        return Node{c, file, ptr + "/" + PointerToken(k)};
    }
    Node item(std::size_t i) const {
        const Json* c = v != nullptr && v->is_array() && i < v->size() ? &(*v)[i] : nullptr;
        return Node{c, file, ptr + "/" + std::to_string(i)};
    }
    // Tells only that a value is present; a JSON null is present too.
    explicit operator bool() const { return v != nullptr; }
    bool isObject() const { return v != nullptr && v->is_object(); }
    bool has(std::string_view k) const { return isObject() && v->contains(std::string(k)); }
    // Gives "" both for a missing key and for a value that is not a text, so callers need only one
    // test.
    std::string text(std::string_view k) const {
        Node c = child(k);
        return c.v != nullptr && c.v->is_string() ? c.v->get<std::string>() : std::string();
    }
};

// The form of a field's type: a name (scalar, model or enum), a list of it,
// a map of it with text keys, or a list of such maps.
struct Shape {
    // An untouched Shape means a text, which is why Shape{} is the fallback wherever a schema
    // cannot be read.
    std::string type = "string";
    bool array = false;
    bool map = false;
    bool nullable = false;
};

// Other is whatever gets no name of its own: scalars, lists, maps and schemas read as text.
enum class Kind { Model, Enum, Other };

struct Named {
    std::string name;  // chosen for a model or enum; "" while it is an alias
    Kind kind = Kind::Other;
    // A Model or Enum in state 0 has its name, but nothing has been built for it yet. For an
    // alias, state 1 means its form is still being worked out.
    int state = 0;  // 0 reserved, 1 being built, 2 built
    Shape shape;    // the alias's shape, or {name}
};

// fieldOrigins runs parallel to m.Fields: entry i is the place field i came from, so both are
// always extended together.
struct ModelOut {
    ast::Model m;
    std::string origin;
    std::vector<std::string> fieldOrigins;
};

// valueOrigins has one entry for each entry of e.Values, in the same order.
struct EnumOut {
    ast::Enum e;
    std::string origin;
    std::vector<std::string> valueOrigins;
};

struct PathMap {
    std::vector<std::string> segments;  // "x" literal or ":p"
    std::map<std::string, std::string> params;  // the description's name -> the contract's
};

// segments holds the whole path. It is cut into module prefix and action path only in writeFiles,
// when all the actions of the module are known.
struct ActionOut {
    ast::Action a;
    std::vector<std::string> segments;
    std::string origin;
};

struct ModuleOut {
    std::string name;
    std::string description;
    std::vector<ActionOut> actions;
    Names actionNames;
};

// The keys of a path item that are operations. Its other keys, such as parameters, are passed over
// by comparing with this list.
constexpr std::string_view kMethods[] = {"get", "put", "post", "delete", "options", "head", "patch", "trace"};

bool isZarnMethod(std::string_view m) {
    return m == "get" || m == "put" || m == "post" || m == "delete" || m == "patch";
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Parameters after ";" and letter case do not count: "application/problem+json; charset=utf-8" is
// cut to "application/problem+json" and passes by its ending. The size test asks for something in
// front of "+json".
bool isJsonMedia(std::string_view media) {
    std::string m(media.substr(0, media.find(';')));
    while (!m.empty() && m.back() == ' ') m.pop_back();
    for (char& c : m)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return m == "application/json" || (m.size() > 5 && m.compare(m.size() - 5, 5, "+json") == 0);
}

// Used to compare shapes as well as to show them. Nullability leaves no trace in the text, so two
// shapes that differ only in that count as the same.
std::string typeText(const Shape& s) {
    std::string t = s.map ? "Map<string, " + s.type + ">" : s.type;
    if (s.array) t += "[]";
    return t;
}

class Importer {
public:
    explicit Importer(Files& files) : files_(files) {}

    Result<Imported> run();

private:
    // loss reports one thing once, however many ways lead to it.
    void loss(const std::string& at, std::string_view kind, std::string message) {
        if (!reported_.insert(at + "\n" + std::string(kind) + "\n" + message).second) return;
        out_.Losses.push_back({at, std::string(kind), std::move(message)});
    }
    std::unordered_set<std::string> reported_;

    // deref follows $ref until a value that is none. A reference that
    // cannot be followed is reported and gives an empty node.
    Node deref(Node n, std::string* lastToken = nullptr);
    Node pointer(const SourceFile* file, std::string_view ptr, const std::string& at);

    Kind kindOf(Node n, int depth = 0);
    Shape typeOf(Node n, const std::string& hint, int depth = 0);
    Shape named(Node target, const std::string& hint, int depth);
    Shape inlineType(Node n, const std::string& hint, const std::string& key, int depth);
    void buildModel(Node n, const std::string& name, int depth);
    void buildEnum(Node n, const std::string& name);
    void collectProperties(Node n, std::vector<std::pair<std::string, Node>>& props,
                           std::set<std::string>& required, std::string* parent, bool allowParent, int depth);
    std::string defaultOf(Node prop, const Shape& shape, const std::string& at);

    void importSchemas();
    void importOperations();
    void importOperation(const std::string& method, Node op, Node item,
                         const PathMap& pm, const std::string& at);
    std::string paramModel(const std::string& name, const std::vector<Node>& params, std::string_view what);
    // The media types a Swagger 2.0 operation consumes or produces (its own, else the document's).
    std::vector<std::string> v2Media(Node op, const char* key);
    // Set once by run for Swagger 2.0. It changes where schemas and security schemes are looked up
    // and how parameters, bodies and responses are read.
    bool v2_ = false;
    PathMap mapPath(const std::string& path, const std::string& at);
    std::string moduleFor(Node op, const PathMap& pm);
    std::vector<std::string> middlewareOf(Node op, const std::string& at);
    void writeFiles();

    Files& files_;
    Imported out_;
    // Shared by models, enums and the models made of query or form parameters, so no two types
    // differ by case alone.
    Names types_;
    // What each schema became, by Node::key. An entry made before a schema is built is what lets
    // references back to it end.
    std::unordered_map<std::string, Named> memo_;
    // A deque, because buildModel and paramModel hold a reference to their entry while nested
    // calls append further models; a vector would move the entry away under them.
    std::deque<ModelOut> models_;
    std::deque<EnumOut> enums_;
    std::unordered_map<std::string, std::size_t> modelIndex_;  // name -> models_ position
    std::unordered_map<std::string, std::size_t> enumIndex_;
    std::map<std::string, std::string> tagDescriptions_;
    std::vector<ModuleOut> modules_;
    std::unordered_map<std::string, std::size_t> moduleIndex_;  // module name -> position
    Names moduleNames_;
    std::unordered_map<std::string, std::string> moduleOfGroup_;  // tag or segment -> module name
    std::set<std::string> routes_;                                  // "GET /a/{}" taken
    std::unordered_map<std::string, std::vector<std::string>> shapeParams_;  // "/a/:" -> its parameter names
    Names middlewareNames_;
    std::map<std::string, std::string> middlewareOfScheme_;  // scheme name -> middleware name
    std::map<std::string, Json> schemes_;                    // middleware name -> scheme, for the configuration
    std::unordered_map<std::string, std::string> enumWire_;  // "Enum\nwire value" -> the value's name
};

// Walks the pointer from the top of the file, one token at a time. at is the place of the
// reference, so a failure is reported where it was written and not where it leads. A failed walk
// gives a node without a value, and the empty pointer gives the whole file.
Node Importer::pointer(const SourceFile* file, std::string_view ptr, const std::string& at) {
    Node n{&file->Doc, file, ""};
    if (ptr.empty()) return n;
    if (ptr[0] != '/') {
        loss(at, "reference", fmt::format("reference #{} is not a JSON pointer; read as any value", ptr));
        return Node{nullptr, file, std::string(ptr)};
    }
    std::size_t i = 1;
    for (;;) {
        std::size_t j = ptr.find('/', i);
        std::string_view raw = ptr.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
        std::string token;
        for (std::size_t k = 0; k < raw.size(); ++k) {
            // Both kinds of escape are undone in one pass, so a character just decoded is not
            // decoded again: "~01" gives "~1" and not "/". Percent escapes occur because the
            // pointer is the fragment of a URI, so %7B stands for {.
            if (raw[k] == '~' && k + 1 < raw.size() && (raw[k + 1] == '0' || raw[k + 1] == '1')) {
                token += raw[k + 1] == '0' ? '~' : '/';
                ++k;
            } else if (raw[k] == '%' && k + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[k + 1])) &&
                       std::isxdigit(static_cast<unsigned char>(raw[k + 2]))) {
                token += static_cast<char>(std::stoi(std::string(raw.substr(k + 1, 2)), nullptr, 16));
                k += 2;
            } else {
                token += raw[k];
            }
        }
        // n.v is never null here: the walk starts at the document, and a step that finds nothing
        // returns below.
        if (n.v->is_array()) {
            std::size_t idx = 0;
            bool digits = !token.empty() && std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (digits) idx = std::stoul(token);
            n = digits ? n.item(idx) : Node{nullptr, file, n.ptr + "/" + token};
        } else {
            // child writes the token back in its escaped form, so references that spell one target
            // differently still end at the same key.
            n = n.child(token);
        }
        if (n.v == nullptr) {
            loss(at, "reference", fmt::format("reference target {}#{} does not exist; read as any value",
                                              file->Rel, ptr));
            return n;
        }
        if (j == std::string_view::npos) break;
        i = j + 1;
    }
    return n;
}

// Follows a chain of references to its end; what stands beside a $ref is not read. lastToken
// receives a name for the target, taken from the last reference in the chain. The hop count ends
// chains that return to themselves, such as A to B to A.
Node Importer::deref(Node n, std::string* lastToken) {
    for (int hops = 0; n.isObject() && n.has("$ref"); ++hops) {
        const std::string at = n.at();
        Node r = n.child("$ref");
        if (!r.v->is_string() || hops > 64) {
            loss(at, "reference", hops > 64 ? "references form a loop; read as any value"
                                            : "$ref is not a text; read as any value");
            return Node{nullptr, n.file, n.ptr};
        }
        const std::string ref = r.v->get<std::string>();
        const std::size_t hash = ref.find('#');
        const std::string filePart = ref.substr(0, hash);
        const std::string ptr = hash == std::string::npos ? "" : ref.substr(hash + 1);
        // Without a file part the reference stays in the file that holds it, which need not be the
        // root file.
        const SourceFile* target = n.file;
        if (!filePart.empty()) {
            auto f = files_.Resolve(*n.file, filePart);
            if (!f.ok()) {
                loss(at, "reference", f.error().message() + "; read as any value");
                return Node{nullptr, n.file, n.ptr};
            }
            target = *f;
        }
        if (lastToken != nullptr) {
            // "#/components/schemas/Pet" gives "Pet". A reference to a whole file has no token, so
            // the file's name up to its first dot is used: "models/pet.yaml" gives "pet".
            std::size_t slash = ptr.rfind('/');
            if (slash != std::string::npos && slash + 1 < ptr.size()) {
                *lastToken = ptr.substr(slash + 1);
            } else {
                std::string stem = filePart.substr(filePart.rfind('/') == std::string::npos ? 0 : filePart.rfind('/') + 1);
                *lastToken = stem.substr(0, stem.find('.'));
            }
        }
        n = pointer(target, ptr, at);
    }
    return n;
}

// isWrapper tells a schema that only wraps one other: allOf of one, or
// oneOf/anyOf of one beside null. It stands for that other schema.
bool isWrapper(const Node& n, const std::function<Node(Node)>& deref) {
    // Properties of its own make a schema more than a wrapper.
    if (!n.isObject() || n.has("properties")) return false;
    if (n.has("allOf")) {
        const Json& all = *n.child("allOf").v;
        return all.is_array() && all.size() == 1;
    }
    for (const char* u : {"oneOf", "anyOf"}) {
        if (!n.has(u) || !n.child(u).v->is_array()) continue;
        Node alts = n.child(u);
        std::size_t real = 0;
        for (std::size_t i = 0; i < alts.v->size(); ++i) {
            Node a = deref(alts.item(i));
            // Whatever is not plainly the null type counts, so a reference that cannot be followed
            // is still an alternative. One reference beside a null gives 1 and makes a wrapper;
            // two references give 2 and do not.
            if (!(a.isObject() && a.text("type") == "null")) ++real;
        }
        return real == 1;
    }
    return false;
}

// constValues lists the values of an enum written as a text `const`, or as
// oneOf/anyOf alternatives that are each a text `const` (or null), with the
// pointer of each value; false when the schema is not such an enum.
bool constValues(const Node& n, const std::function<Node(Node)>& deref,
                 std::vector<std::pair<std::string, std::string>>* out) {
    // With out null it only answers the question, which is how kindOf uses it. buildEnum calls it
    // again to collect the values.
    if (!n.isObject()) return false;
    if (n.has("const")) {
        Node c = n.child("const");
        if (!c.v->is_string()) return false;
        if (out != nullptr) out->emplace_back(c.v->get<std::string>(), c.at());
        return true;
    }
    for (const char* u : {"oneOf", "anyOf"}) {
        if (!n.has(u) || !n.child(u).v->is_array() || n.child(u).v->empty()) continue;
        Node alts = n.child(u);
        std::size_t values = 0;
        for (std::size_t i = 0; i < alts.v->size(); ++i) {
            Node a = deref(alts.item(i));
            if (a.isObject() && a.text("type") == "null") continue;
            // One alternative that is no text const spoils the whole list. Values found before it
            // are already in out, so out may be read only when the result is true.
            if (!a.isObject() || !a.has("const") || !a.child("const").v->is_string()) return false;
            if (out != nullptr) out->emplace_back(a.child("const").v->get<std::string>(), a.child("const").at());
            ++values;
        }
        // Alternatives that are all null hold no value and make no enum.
        return values > 0;
    }
    return false;
}

// kindOf tells what a schema becomes when it has a name of its own.
Kind Importer::kindOf(Node n, int depth) {
    // The limit ends schemas that wrap themselves, since this method keeps no record of where it
    // has been. It builds nothing and gives no names, so it may be asked about a schema before the
    // schema is built.
    if (depth > 32) return Kind::Other;
    n = deref(n);
    if (!n.isObject()) return Kind::Other;
    if (!n.has("enum") && constValues(n, [this](Node x) { return deref(x); }, nullptr)) return Kind::Enum;
    if (n.has("enum")) {
        const Json& values = *n.child("enum").v;
        if (!values.is_array()) return Kind::Other;
        // Null may stand beside texts: ["a", null] is an enum, while [1, 2] and [null] are not.
        bool strings = false;
        for (const auto& v : values) {
            if (v.is_string()) strings = true;
            else if (!v.is_null()) return Kind::Other;
        }
        return strings ? Kind::Enum : Kind::Other;
    }
    if (n.has("allOf")) {
        Node all = n.child("allOf");
        // An allOf of one part without properties takes the kind of that part; any other allOf is
        // a model merged from its parts.
        if (all.v->is_array() && all.v->size() == 1 && !n.has("properties")) return kindOf(all.item(0), depth + 1);
        return Kind::Model;
    }
    for (const char* u : {"oneOf", "anyOf"}) {
        if (!n.has(u)) continue;
        Node alts = n.child(u);
        if (!alts.v->is_array()) return Kind::Other;
        std::size_t objects = 0, others = 0;
        for (std::size_t i = 0; i < alts.v->size(); ++i) {
            Node a = deref(alts.item(i));
            if (a.isObject() && a.text("type") == "null") continue;
            if (kindOf(a, depth + 1) == Kind::Model) ++objects;
            else ++others;
        }
        // With a single alternative left beside null, the schema is whatever that alternative is.
        // The second loop finds it again, since only counts were kept.
        if (objects + others == 1) {
            for (std::size_t i = 0; i < alts.v->size(); ++i) {
                Node a = deref(alts.item(i));
                if (!(a.isObject() && a.text("type") == "null")) return kindOf(a, depth + 1);
            }
        }
        // Alternatives that are all models are merged into one model by buildModel. A mixture
        // cannot be, and goes to the union handling in inlineType.
        return objects > 0 && others == 0 ? Kind::Model : Kind::Other;
    }
    // An object without named properties is no model; inlineType reads it as a map.
    const Node props = n.child("properties");
    if (props.isObject() && !props.v->empty()) return Kind::Model;
    return Kind::Other;
}

// The way in for every place that uses a schema. hint is the name a model or enum found there
// would get, made from the place, such as PetOwner for the property owner of Pet. A reference
// replaces it with the last token of its target, so shared schemas are named after themselves.
Shape Importer::typeOf(Node n, const std::string& hint, int depth) {
    if (depth > 48) {
        loss(n.at(), "depth", "schema nests too deep; read as text");
        return Shape{};
    }
    if (n.isObject() && n.has("$ref")) {
        std::string last;
        Node target = deref(n, &last);
        // The reference has been reported by deref already, so the text fallback needs no second
        // loss.
        if (!target) return Shape{};
        return named(target, last.empty() ? hint : last, depth);
    }
    return inlineType(n, hint, n.key(), depth);
}

// named maps a schema a reference points at: a model or enum under a name
// of its own, else the form it stands for.
Shape Importer::named(Node target, const std::string& hint, int depth) {
    const std::string key = target.key();
    auto it = memo_.find(key);
    if (it != memo_.end()) {
        Named& nm = it->second;
        // Built at first use. buildModel sets state 1 before it looks at any field, so a model
        // that reaches itself gets its shape back here instead of being built again without end.
        if (nm.kind == Kind::Model && nm.state == 0) buildModel(target, nm.name, depth);
        if (nm.kind == Kind::Enum && nm.state == 0) buildEnum(target, nm.name);
        // The alias is met again while its own form is being worked out, as with a schema Tree
        // that is a list of Tree. No model stands between that could carry a name, so the circle
        // is cut with a text.
        if (nm.kind == Kind::Other && nm.state == 1) {
            loss(target.at(), "recursive", "schema refers to itself through lists or maps only; read as text");
            return Shape{};
        }
        return memo_[key].shape;
    }
    // The first visit. The target's own key goes along, so the result is remembered for later
    // references to the same place.
    return inlineType(target, hint, key, depth);
}

// Works out the form of a schema that stands here, whether written in place or reached by a
// reference. It first deals with wrappers, then with models and enums, which get a name, and at
// last with scalars, lists, maps and unions. key is where the result is kept in memo_.
Shape Importer::inlineType(Node n, const std::string& hint, const std::string& key, int depth) {
    const std::string at = n.at();
    if (n.v == nullptr) return Shape{};
    // A schema may be plain true or false, which names no type at all.
    if (n.v->is_boolean()) {
        loss(at, "any", "schema allows any value; read as text");
        return Shape{};
    }
    if (!n.isObject()) {
        loss(at, "any", "schema is not an object; read as text");
        return Shape{};
    }
    // A schema with a reserved name keeps it even when it is reached by its position and not by a
    // reference. This cannot go round in circles, since named answers from memo_ for such an
    // entry.
    if (auto it = memo_.find(key); it != memo_.end() && it->second.kind != Kind::Other) return named(n, hint, depth);
    // Rules on values and access the contract has no word for.
    for (const char* keyword : {"pattern", "minimum", "maximum", "exclusiveMinimum", "exclusiveMaximum", "multipleOf",
                                "minLength", "maxLength", "minItems", "maxItems", "uniqueItems", "minProperties",
                                "maxProperties", "readOnly", "writeOnly", "deprecated"}) {
        // Reported for each keyword at its own place; the type is then worked out as if the
        // keyword were not there.
        if (n.has(keyword))
            loss(n.child(keyword).at(), "constraint",
                 fmt::format("{} is not carried: the contract has no such rule", keyword));
    }
    const Kind kind = kindOf(n);
    if (kind == Kind::Model || kind == Kind::Enum) {
        // A schema that is only allOf/oneOf around one other schema is that
        // schema; others get a name of their own.
        Node single;
        if (n.has("allOf") && !n.has("properties") && n.child("allOf").v->is_array() && n.child("allOf").v->size() == 1)
            single = n.child("allOf").item(0);
        if (single) {
            // The hint is passed on, so a part written in place is named after the schema around
            // it, while a referenced part keeps its own name.
            Shape s = typeOf(single, hint, depth + 1);
            if (n.v->value("nullable", false)) s.nullable = true;
            return s;
        }
        for (const char* u : {"oneOf", "anyOf"}) {
            if (!n.has(u) || !n.child(u).v->is_array()) continue;
            Node alts = n.child(u);
            std::vector<Node> real;
            bool sawNull = false;
            for (std::size_t i = 0; i < alts.v->size(); ++i) {
                // The followed node serves only to recognise null. The item itself is kept for
                // typeOf, which needs to see the $ref to name the type after its target.
                Node a = deref(alts.item(i));
                if (a.isObject() && a.text("type") == "null") sawNull = true;
                else real.push_back(alts.item(i));
            }
            if (real.size() == 1) {
                Shape s = typeOf(real[0], hint, depth + 1);
                s.nullable = s.nullable || sawNull;
                return s;
            }
        }
        // The name is taken and stored in memo_ before the build starts, so fields that lead back
        // to this schema find it there and do not ask for a second name.
        Named nm;
        nm.kind = kind;
        nm.name = types_.take(TypeName(hint));
        nm.shape.type = nm.name;
        memo_[key] = nm;
        if (kind == Kind::Model) buildModel(n, nm.name, depth);
        else buildEnum(n, nm.name);
        // Read after the build, because buildModel and buildEnum update this same entry; key and
        // n.key() are equal here.
        Shape s = memo_[key].shape;
        s.nullable = n.v->value("nullable", false) || s.nullable;
        if (kind == Kind::Enum && n.has("enum") && n.child("enum").v->is_array()) {
            for (const auto& v : *n.child("enum").v)
                if (v.is_null()) s.nullable = true;
        }
        for (const char* u : {"oneOf", "anyOf"}) {
            if (kind != Kind::Enum || !n.has(u) || !n.child(u).v->is_array()) continue;
            Node alts = n.child(u);
            for (std::size_t i = 0; i < alts.v->size(); ++i) {
                Node a = deref(alts.item(i));
                if (a.isObject() && a.text("type") == "null") s.nullable = true;
            }
        }
        return s;
    }

    // Not a model or enum of its own: an alias of another form.
    memo_[key].state = 1;
    Shape s;
    s.nullable = n.v->value("nullable", false);
    // Closes the alias: stores its shape, moves it from state 1 to 2 and adds a null seen on the
    // way. Every return from here on has to go through done; an entry left in state 1 would make
    // the next reference report a schema that refers to itself.
    auto done = [&](Shape r) {
        r.nullable = r.nullable || s.nullable;
        Named& nm = memo_[key];
        nm.state = 2;
        nm.shape = r;
        return r;
    };
    std::vector<std::string> typeNames;
    Node t = n.child("type");
    if (t && t.v->is_string()) {
        typeNames.push_back(t.v->get<std::string>());
    } else if (t && t.v->is_array()) {
        for (const auto& x : *t.v) {
            if (!x.is_string()) continue;
            // A null in the list of types is not a type of its own: ["string", "null"] is a text
            // that may be null, while ["string", "integer"] leaves two names and is a union.
            if (x.get<std::string>() == "null") s.nullable = true;
            else typeNames.push_back(x.get<std::string>());
        }
    }
    if (typeNames.size() > 1) {
        loss(at, "union", fmt::format("schema allows several types ({}); read as text", fmt::join(typeNames, ", ")));
        return done(Shape{});
    }
    std::string type = typeNames.empty() ? "" : typeNames[0];
    // Values that are not texts, written as a const or as alternatives of
    // one const each: the values go, the type stays.
    auto jsonType = [](const Json& v) {
        // Integers are asked for first, since they are numbers too. For null, lists and objects
        // the answer is "", which leaves the type open.
        return v.is_number_integer() ? "integer" : v.is_number() ? "number" : v.is_boolean() ? "boolean" : "";
    };
    // Keeps the union loop below from reading the same alternatives a second time and reporting
    // them as a union.
    bool constAlternatives = false;
    if (n.has("const")) {
        loss(n.child("const").at(), "enum", "a const that is not a text cannot be expressed; the value is dropped");
        // A type the schema states wins; the one read from the value only fills a gap.
        if (type.empty()) type = jsonType(*n.child("const").v);
    }
    for (const char* u : {"oneOf", "anyOf"}) {
        if (!n.has(u) || !n.child(u).v->is_array() || n.child(u).v->empty()) continue;
        Node alts = n.child(u);
        bool consts = true;
        std::string constType;
        // Stops at the first alternative that has no const. The null type is skipped and counts
        // neither for nor against.
        for (std::size_t i = 0; i < alts.v->size() && consts; ++i) {
            Node a = deref(alts.item(i));
            if (a.isObject() && a.text("type") == "null") continue;
            consts = a.isObject() && a.has("const");
            if (consts && constType.empty()) constType = jsonType(*a.child("const").v);
        }
        if (!consts) continue;
        for (std::size_t i = 0; i < alts.v->size(); ++i) {
            Node a = deref(alts.item(i));
            if (a.isObject() && a.text("type") == "null") s.nullable = true;
        }
        loss(at, "enum", fmt::format("{} of values that are not texts cannot be expressed; the values are dropped", u));
        if (type.empty()) type = constType;
        constAlternatives = true;
        break;
    }
    // A union becomes its first alternative. With string and integer the forms are "string" and
    // "int", and the field is read as string with both forms named in the loss. If all the forms
    // are equal, only the fact that there were several is reported.
    for (const char* u : {"oneOf", "anyOf"}) {
        if (constAlternatives || !n.has(u) || !n.child(u).v->is_array()) continue;
        Node alts = n.child(u);
        std::vector<std::string> forms;
        Shape first;
        bool same = true;
        bool any = false;
        for (std::size_t i = 0; i < alts.v->size(); ++i) {
            Node a = deref(alts.item(i));
            if (a.isObject() && a.text("type") == "null") {
                s.nullable = true;
                continue;
            }
            // Each alternative is mapped, even if the first one will be used, because the message
            // names them all. One written in place gets a name such as PetOwnerOption2.
            Shape v = typeOf(alts.item(i), hint + "Option" + std::to_string(i + 1), depth + 1);
            if (!any) first = v;
            else if (typeText(v) != typeText(first)) same = false;
            any = true;
            forms.push_back(typeText(v));
        }
        // Nothing but null among the alternatives; the result is a text that may be null.
        if (!any) return done(Shape{});
        if (!same) {
            loss(at, "union",
                 fmt::format("{} of {} cannot be expressed; read as {}", u, fmt::join(forms, ", "), typeText(first)));
        } else if (forms.size() > 1) {
            loss(at, "union", fmt::format("{} of {} alternatives read as one {}", u, forms.size(), typeText(first)));
        }
        return done(first);
    }
    if (n.has("enum") && n.child("enum").v->is_array()) {
        loss(at, "enum", "enum values that are not texts cannot be expressed; the values are dropped");
        if (type.empty()) type = "string";
    }
    // A schema may leave out its type, and then its keywords tell: items means a list, properties
    // or additionalProperties an object.
    if (type.empty()) {
        if (n.has("items")) type = "array";
        else if (n.has("properties") || n.has("additionalProperties")) type = "object";
    }
    if (type == "array") {
        Node items = n.child("items");
        if (!items) {
            loss(at, "any", "list without items; read as a list of texts");
            Shape r;
            r.array = true;
            return done(r);
        }
        Shape e = typeOf(items, hint + "Item", depth + 1);
        // The contract has one level of list only. For a list of int[] the inner list is merged
        // into the outer and the result is int[]; a list of maps can be kept as it is.
        if (e.array) {
            loss(at, "nested-list", fmt::format("list of {} cannot be expressed; read as {}[]", typeText(e),
                                                e.map ? "Map<string, " + e.type + ">" : e.type));
        }
        if (e.nullable) loss(items.at(), "nullable", "list items may be null; the contract's cannot");
        Shape r;
        r.type = e.type;
        r.map = e.map;
        r.array = true;
        return done(r);
    }
    if (type == "object") {
        Node ap = n.child("additionalProperties");
        // Only a schema with content says what the values are; true, false and {} tell nothing
        // about them and go to the map of texts below.
        if (ap && ap.isObject() && !ap.v->empty()) {
            Shape v = typeOf(ap, hint + "Value", depth + 1);
            // Map values are single ones only, so a map of int[] becomes Map<string, int>: the
            // type inside is kept and the form around it lost.
            if (v.array || v.map) {
                loss(ap.at(), "nested-map", fmt::format("map of {} cannot be expressed; read as Map<string, {}>",
                                                        typeText(v), v.type));
            }
            if (v.nullable) loss(ap.at(), "nullable", "map values may be null; the contract's cannot");
            Shape r;
            r.type = v.type;
            r.map = true;
            return done(r);
        }
        loss(at, "any", "object with any properties; read as Map<string, string>");
        Shape r;
        r.map = true;
        return done(r);
    }
    if (type == "string") {
        // A format other than these three leaves a plain text and is not reported.
        const std::string format = n.text("format");
        Shape r;
        if (format == "date") r.type = "date";
        else if (format == "date-time") r.type = "datetime";
        else if (format == "uuid") r.type = "uuid";
        return done(r);
    }
    if (type == "integer" || type == "number" || type == "boolean") {
        Shape r;
        r.type = type == "integer" ? "int" : type == "number" ? "float" : "bool";
        return done(r);
    }
    if (type.empty() && (n.has("allOf") || n.has("not"))) {
        loss(at, "any", "schema cannot be expressed; read as text");
        return done(Shape{});
    }
    if (!type.empty() && type != "null") {
        loss(at, "any", fmt::format("type {} is unknown; read as text", type));
    } else {
        loss(at, "any", "schema allows any value; read as text");
    }
    return done(Shape{});
}

// Gathers the properties of a schema and of all that is merged into it: the parts of allOf first,
// then the alternatives, then its own. A name may turn up more than once, and buildModel keeps the
// first. With allowParent the first referenced model in allOf becomes the parent instead of being
// merged; nested calls pass false, so only the model's own allOf can name one.
void Importer::collectProperties(Node n, std::vector<std::pair<std::string, Node>>& props,
                                 std::set<std::string>& required, std::string* parent, bool allowParent, int depth) {
    if (depth > 32) return;
    n = deref(n);
    if (!n.isObject()) return;
    if (Node req = n.child("required"); req && req.v->is_array()) {
        for (const auto& r : *req.v)
            if (r.is_string()) required.insert(r.get<std::string>());
    }
    if (Node all = n.child("allOf"); all && all.v->is_array()) {
        for (std::size_t i = 0; i < all.v->size(); ++i) {
            Node part = all.item(i);
            // Only a reference can be a parent, since a part written in place has no name to
            // extend, and there is room for one parent. Further models in the allOf are merged
            // field by field.
            if (allowParent && parent->empty() && part.isObject() && part.has("$ref") && kindOf(part) == Kind::Model) {
                // typeOf builds the parent if that has not been done, and only then is its name in
                // modelIndex_.
                Shape s = typeOf(part, "", depth + 1);
                if (modelIndex_.count(s.type) != 0) {
                    *parent = s.type;
                    // The parent's required set applies to the fields it declares.
                    continue;
                }
            }
            collectProperties(part, props, required, parent, false, depth + 1);
        }
    }
    for (const char* u : {"oneOf", "anyOf"}) {
        Node alts = n.child(u);
        if (!alts || !alts.v->is_array()) continue;
        for (std::size_t i = 0; i < alts.v->size(); ++i) {
            std::set<std::string> ignored;  // one alternative's required set binds no other
            std::string none;
            collectProperties(alts.item(i), props, ignored, &none, false, depth + 1);
        }
    }
    if (Node p = n.child("properties"); p.isObject()) {
        for (auto it = p.v->begin(); it != p.v->end(); ++it) props.emplace_back(it.key(), p.child(it.key()));
    }
}

// Gives the text that goes between the parentheses of @default, or "" for no default. A value that
// does not fit the field's shape is reported and dropped, so whatever comes back can be written as
// it stands.
std::string Importer::defaultOf(Node prop, const Shape& shape, const std::string& /*at*/) {
    Node d = prop.child("default");
    if (!d) {
        // A default beside the reference comes first; without one, the schema the reference names
        // may have its own. Equal pointers mean there was no reference to follow.
        Node target = deref(prop);
        if (target.isObject() && target.ptr != prop.ptr) d = target.child("default");
        if (!d) return "";
    }
    const Json& v = *d.v;
    auto drop = [&](std::string why) {
        loss(d.at(), "default", "default " + v.dump() + " " + why + "; dropped");
        return std::string();
    };
    // A null default says no more than that the field may be left out, so it goes without a
    // report.
    if (v.is_null()) return "";
    if (shape.array || shape.map) return drop("of a list or map field cannot be expressed");
    const std::string& t = shape.type;
    if (t == "bool") return v.is_boolean() ? (v.get<bool>() ? "true" : "false") : drop("does not fit bool");
    if (t == "int") {
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return drop("does not fit a 64-bit int");
        if (v.is_number_integer()) return v.dump();
        // A whole number written as a float is accepted, so 10.0 gives "10". Below 9e15 a double
        // still holds each integer exactly, and the cast cannot overflow.
        if (v.is_number_float() && std::trunc(v.get<double>()) == v.get<double>() && std::fabs(v.get<double>()) < 9e15)
            return std::to_string(static_cast<long long>(v.get<double>()));
        return drop("does not fit int");
    }
    if (t == "float") {
        if (v.is_number_integer()) return v.dump();
        if (!v.is_number_float()) return drop("does not fit float");
        // The formatter gives the shortest text that reads back as the same value, and for large
        // or tiny numbers that has an exponent: 1e20 comes out as "1e+20", which the contract does
        // not take.
        std::string s = fmt::format("{}", v.get<double>());
        if (!IsFloatLiteral(s)) return drop("cannot be written as a plain decimal number");
        return s;
    }
    if (auto e = enumIndex_.find(t); e != enumIndex_.end()) {
        if (!v.is_string()) return drop("is not one of the enum's values");
        const std::string wire = v.get<std::string>();
        // The default is a wire value, while the contract needs the name the value was given:
        // "in-stock" is found as in_stock. It is returned without quotes.
        auto w = enumWire_.find(t + "\n" + wire);
        if (w == enumWire_.end()) return drop("is not one of the enum's values");
        return w->second;
    }
    if (modelIndex_.count(t) != 0) return drop("of a model field cannot be expressed");
    if (!v.is_string()) return drop("is not a text");
    const std::string s = v.get<std::string>();
    if (!IsPlainText(s)) return drop("holds a quote, a backslash or a control character");
    if (t == "date" && !IsDateText(s)) return drop("is not a date written YYYY-MM-DD");
    if (t == "datetime" && !IsDateTimeText(s)) return drop("is not an RFC 3339 date and time");
    if (t == "uuid" && !IsUUIDText(s)) return drop("is not a UUID");
    return "\"" + s + "\"";
}

// The enum counts as built from the start, as it holds no other types that could lead back to it.
// Its values come from the enum list or, without one, from the consts that constValues finds.
void Importer::buildEnum(Node n, const std::string& name) {
    Named& nm = memo_[n.key()];
    nm.kind = Kind::Enum;
    nm.name = name;
    nm.shape.type = name;
    nm.state = 2;
    const std::size_t idx = enums_.size();
    EnumOut& eo = enums_.emplace_back();
    enumIndex_[name] = idx;
    eo.e.Name = name;
    eo.e.Description = OneLine(n.text("description"));
    eo.origin = n.at();
    out_.From.Types[name] = eo.origin;
    Names values;
    Node list = n.child("enum");
    std::vector<std::pair<std::string, std::string>> consts;
    std::vector<Json> constJson;
    // The consts are copied into Json values, so that the loop below can treat both ways of
    // writing an enum alike.
    if (!list && constValues(n, [this](Node x) { return deref(x); }, &consts)) {
        constJson.reserve(consts.size());
        for (const auto& c : consts) constJson.emplace_back(c.first);
    }
    if (consts.empty() && (!list || !list.v->is_array())) return;
    const std::size_t count = consts.empty() ? list.v->size() : consts.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Json& v = consts.empty() ? (*list.v)[i] : constJson[i];
        const std::string at = consts.empty() ? list.item(i).at() : consts[i].second;
        if (!v.is_string()) {
            if (!v.is_null()) loss(at, "enum", fmt::format("enum value {} is not a text; dropped", v.dump()));
            continue;
        }
        const std::string wire = v.get<std::string>();
        // A text listed twice is one value; without this test the second would get a numbered
        // name.
        if (enumWire_.count(name + "\n" + wire) != 0) continue;
        // The empty text would otherwise be named "field" by WireName. Names are compared without
        // case, so "Red" and "red" become Red and red_2, and the second is reported as renamed.
        std::string value = wire.empty() ? "empty" : WireName(wire);
        if (values.taken(value)) value = values.take(value, "_");
        else values.reserve(value);
        if (value != wire) {
            loss(at, "name", fmt::format("enum value {} is not a valid zarn name; it is {} on the wire now",
                                         Json(wire).dump(), value));
        }
        // Kept under the wire text, so that defaultOf can translate a default that names this
        // value.
        enumWire_[name + "\n" + wire] = value;
        eo.e.Values.push_back(value);
        eo.valueOrigins.push_back(at);
        out_.From.Members[name + "." + value] = at;
    }
}

// Registers the model in memo_ and modelIndex_, collects its properties and its parent, looks up
// what it inherits, and then writes its fields. The registration has to come first, since mapping
// a field can lead back to this model. depth is passed on, so nesting through many models still
// meets the limit in typeOf.
void Importer::buildModel(Node n, const std::string& name, int depth) {
    {
        Named& nm = memo_[n.key()];
        nm.kind = Kind::Model;
        nm.name = name;
        nm.shape.type = name;
        nm.state = 1;
    }
    const std::size_t idx = models_.size();
    ModelOut& mo = models_.emplace_back();
    modelIndex_[name] = idx;
    mo.m.Name = name;
    mo.origin = n.at();
    out_.From.Types[name] = mo.origin;
    std::string description = n.text("description");
    if (description.empty()) description = n.text("title");
    mo.m.Description = OneLine(description);

    std::vector<std::pair<std::string, Node>> props;
    std::set<std::string> required;
    std::string parent;
    // This may build the parent, so that its fields are there when the inherited ones are looked
    // up below.
    collectProperties(n, props, required, &parent, true, depth + 1);
    for (const char* u : {"oneOf", "anyOf"}) {
        Node alts = n.child(u);
        if (!alts || !alts.v->is_array()) continue;
        const std::string disc = n.child("discriminator").text("propertyName");
        // What single alternatives require was ignored when they were merged, but the property
        // that tells them apart has to be there.
        if (!disc.empty()) required.insert(disc);
        loss(n.at(), "union",
             fmt::format("{} of {} alternatives {}cannot be expressed; merged into one model whose properties are "
                         "optional",
                         u, alts.v->size(), disc.empty() ? "" : "with the discriminator " + disc + " "));
    }
    // additionalProperties set to false takes nothing away, as a model has only its named fields.
    // Anything else beside named properties is a loss.
    if (Node ap = n.child("additionalProperties"); ap && !(ap.v->is_boolean() && !ap.v->get<bool>()) &&
                                                   n.child("properties").isObject()) {
        loss(ap.at(), "additional", "additional properties beside named ones cannot be expressed; dropped");
    }
    mo.m.Extends = parent;

    // The fields the model inherits, by name.
    std::unordered_map<std::string, const ast::Field*> inherited;
    Names fieldNames;
    // Walks up the chain of parents. emplace keeps the first field of a name, so the nearest
    // parent wins. The names are reserved, so that a field of another wire name cannot come out
    // equal to an inherited one.
    for (std::string p = parent; !p.empty();) {
        auto it = modelIndex_.find(p);
        if (it == modelIndex_.end()) break;
        const ModelOut& pm = models_[it->second];
        for (const auto& f : pm.m.Fields) {
            if (inherited.emplace(f.Name, &f).second) fieldNames.reserve(f.Name);
        }
        // Stops when a chain of parents leads back to the model being built.
        if (pm.m.Extends == name) break;
        p = pm.m.Extends;
    }

    std::unordered_set<std::string> seenWire;
    for (auto& [wire, node] : props) {
        // The first property of a name counts. As allOf parts are collected before the schema's
        // own properties, a merged part goes before the schema itself.
        if (!seenWire.insert(wire).second) continue;
        const std::string at = node.at();
        const bool isRequired = required.count(wire) != 0;
        // The hint joins the model and the property: an object written in place under owner in Pet
        // is named PetOwner.
        Shape shape = typeOf(node, name + Pascal(wire), depth + 1);
        ast::Field f;
        if (shape.map) {
            f.Type = "Map";
            f.IsMap = true;
            f.MapValueType = shape.type;
        } else {
            f.Type = shape.type;
        }
        f.IsArray = shape.array;
        if (auto it = inherited.find(wire); it != inherited.end()) {
            const ast::Field& pf = *it->second;
            // Only the form is compared here; whether the field is optional is weighed afterwards.
            const bool same = pf.IsMap == f.IsMap && pf.IsArray == f.IsArray && pf.Type == f.Type &&
                              pf.MapValueType == f.MapValueType;
            // A string the child narrows to an enum (a discriminator, a
            // kind) is how a description specialises its base object; the
            // contract says so too.
            const bool narrows = !same && pf.IsMap == f.IsMap && pf.IsArray == f.IsArray &&
                                 (f.IsMap ? pf.MapValueType == "string" && enumIndex_.count(f.MapValueType) != 0
                                          : pf.Type == "string" && enumIndex_.count(f.Type) != 0);
            if (!same && !narrows) {
                loss(at, "redeclared", fmt::format("property {} redeclares the inherited one with another type; the "
                                                   "parent's is kept",
                                                   Json(wire).dump()));
                continue;
            }
            // The inherited field already says the same, so it is repeated only where this model
            // requires what the parent leaves optional.
            if (same && !(isRequired && pf.Optional)) continue;
        }
        std::string fieldName = WireName(wire);
        // A redeclared field finds its own name reserved by the parent, which is no clash and must
        // not get it a number.
        const bool clash = fieldNames.taken(fieldName) && inherited.count(wire) == 0;
        if (clash) fieldName = fieldNames.take(fieldName, "_");
        else fieldNames.reserve(fieldName);
        if (fieldName != wire) {
            loss(at, "name", fmt::format("property name {} {}; the field is {}, which is its wire name now",
                                         Json(wire).dump(),
                                         clash ? "collides with another field's name" : "is not a valid zarn name",
                                         fieldName));
        }
        f.Name = fieldName;
        f.Optional = !isRequired;
        // The contract has no null, so a field that may be null is made one that may be left out.
        if (shape.nullable) {
            loss(at, "nullable", isRequired ? "property may be null; the contract's field is optional instead"
                                            : "property may be null; the contract's optional field cannot say so");
            f.Optional = true;
        }
        if (isRequired && !shape.nullable) {
            if (node.has("default") || deref(node).has("default"))
                loss(node.child("default").v != nullptr ? node.child("default").at() : at, "default",
                     "default of a required property is dropped (a contract default makes the field optional)");
        } else {
            f.Default = defaultOf(node, shape, at);
            // A default already lets a caller leave the field out, so the optional mark is taken
            // off again and only @default is written.
            if (!f.Default.empty()) f.Optional = false;
        }
        out_.From.Members[name + "." + f.Name] = at;
        mo.fieldOrigins.push_back(at);
        mo.m.Fields.push_back(std::move(f));
    }
    // A parent's optional field that this model requires is declared again.
    for (const auto& wire : required) {
        auto it = inherited.find(wire);
        // Properties met in the loop above have been settled there; this is for names that stand
        // only in the required list.
        if (seenWire.count(wire) != 0 || it == inherited.end() || !it->second->Optional) continue;
        ast::Field f = *it->second;
        f.Optional = false;
        // A default would make the field optional again.
        f.Default.clear();
        // No property of this model stands behind the field, so its place is that of the model.
        mo.fieldOrigins.push_back(mo.origin);
        mo.m.Fields.push_back(std::move(f));
    }
    memo_[n.key()].state = 2;
}

// Works in two passes. The first reserves a name for each schema that becomes a model or enum; the
// second builds them. So a component keeps its own name: if PetOwner is a component, an object
// written in place under owner in Pet becomes PetOwner2, whichever of the two comes first.
void Importer::importSchemas() {
    const SourceFile& root = files_.Root();
    Node doc{&root.Doc, &root, ""};
    Node schemas = v2_ ? doc.child("definitions") : doc.child("components").child("schemas");
    if (!schemas.isObject()) return;
    std::vector<std::pair<std::string, Kind>> order;
    for (auto it = schemas.v->begin(); it != schemas.v->end(); ++it) {
        Node s = schemas.child(it.key());
        // A plain reference is another name for its target and gets none of its own.
        if (s.has("$ref")) {
            order.emplace_back(it.key(), Kind::Other);
            continue;
        }
        const Kind k = kindOf(s);
        order.emplace_back(it.key(), k);
        if (k == Kind::Other) continue;
        // A schema that wraps exactly one other is that other.
        if (isWrapper(s, [this](Node x) { return deref(x); })) {
            order.back().second = Kind::Other;
            continue;
        }
        Named nm;
        nm.kind = k;
        nm.name = types_.take(TypeName(it.key()));
        nm.shape.type = nm.name;
        // The state stays 0, which tells named that the type is still to be built.
        memo_[s.key()] = nm;
    }
    for (const auto& [key, kind] : order) {
        Node s = schemas.child(key);
        // The shape is worked out even for a schema without a name, because the message below has
        // to say what references will use instead.
        Shape shape = s.has("$ref") ? typeOf(s, key) : named(s, key, 0);
        auto it = memo_.find(s.key());
        // A wrapper leaves no entry under its own key, and an alias leaves one of kind Other. Both
        // are reported, since their names do not appear in the contract.
        const bool ownName = it != memo_.end() && it->second.kind != Kind::Other && !s.has("$ref");
        if (!ownName) {
            loss(s.at(), "inlined",
                 fmt::format("schema {} is {}; the contract has no aliases, so references use {}",
                             Json(key).dump(), s.has("$ref") || kind != Kind::Other ? "another name for " + typeText(shape)
                                                                                    : "a plain " + typeText(shape),
                             typeText(shape)));
        }
    }
}

// Splits a path into contract segments and collects a note for each change, which go into one loss
// at the end. "/pets/{pet-id}.json" becomes /pets/:pet_id/json: the parameter gets a valid name,
// the text after it becomes a segment of its own, and the dot that joined them goes.
PathMap Importer::mapPath(const std::string& path, const std::string& at) {
    PathMap pm;
    Names params;
    bool emptySegment = false;
    std::vector<std::string> notes;
    std::size_t i = path.empty() || path[0] != '/' ? 0 : 1;
    if (path.empty() || path[0] != '/') notes.push_back("the path does not begin with /");
    // The loop runs once more at the very end of the path, so that a trailing slash shows up as an
    // empty last segment: "/a/" is noted as changed.
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        const std::string seg = path.substr(i, j - i);
        i = j + 1;
        if (seg.empty()) {
            // The path "/" has an empty segment too, but it is the root and nothing is dropped
            // from it.
            if (j < path.size() || path.size() > 1) emptySegment = true;
            if (j >= path.size()) break;
            continue;
        }
        // Split the segment into literal text and {parameters}.
        std::vector<std::pair<bool, std::string>> parts;
        for (std::size_t k = 0; k < seg.size();) {
            if (seg[k] == '{') {
                std::size_t close = seg.find('}', k);
                if (close != std::string::npos) {
                    parts.emplace_back(true, seg.substr(k + 1, close - k - 1));
                    k = close + 1;
                    continue;
                }
            }
            // The search starts one character further on, so a { that is never closed is taken as
            // literal text and the loop still moves ahead.
            std::size_t next = seg.find('{', k + 1);
            if (next == std::string::npos) next = seg.size();
            parts.emplace_back(false, seg.substr(k, next - k));
            k = next;
        }
        if (parts.size() > 1) notes.push_back("segment " + seg + " mixes text and parameters; each part is a segment of its own");
        for (auto& [isParam, text] : parts) {
            if (isParam) {
                std::string name = WireName(text);
                // Two parameters whose names fall together, such as {id} and {ID}, become :id and
                // :ID_2.
                if (params.taken(name)) name = params.take(name, "_");
                else params.reserve(name);
                if (name != text) notes.push_back("parameter {" + text + "} is :" + name);
                pm.params[text] = name;
                pm.segments.push_back(":" + name);
                continue;
            }
            std::string lit;
            for (char c : text) {
                const bool okChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                    c == '-' || c == '.' || c == '_' || c == '~' || c == '@';
                lit += okChar ? c : '-';
            }
            if (parts.size() > 1) {
                // Separators that only joined the text to a parameter go.
                while (!lit.empty() && (lit.front() == '-' || lit.front() == '.')) lit.erase(lit.begin());
                while (!lit.empty() && lit.back() == '-') lit.pop_back();
                // A separator with nothing else in it vanishes: "{a}-{b}" becomes :a/:b.
                if (lit.empty()) continue;
            }
            if (lit != text && parts.size() == 1)
                notes.push_back("segment " + text + " holds characters a contract path cannot; it is " + lit);
            if (lit == "." || lit == "..") {
                // Clients fold these away before sending.
                notes.push_back("the segment " + lit + " is dropped");
                continue;
            }
            pm.segments.push_back(lit);
        }
    }
    if (emptySegment) notes.push_back("empty segments (a doubled or trailing /) are dropped");
    // Routes of one shape name their parameters alike: routers cannot tell
    // /a/{id} from /a/{name}, so the later path takes the earlier's names.
    std::string shape;
    std::vector<std::string> names;
    for (const auto& seg : pm.segments) {
        // seg[0] may be read without a test, because no empty segment is ever put into the list.
        // Parameters are written without their names here, so that paths differing only in those
        // have the same shape.
        shape += seg[0] == ':' ? "/:" : "/" + seg;
        if (seg[0] == ':') names.push_back(seg.substr(1));
    }
    // The first path of a shape leaves its names, and later ones find them. Both lists have the
    // same length, since the shape fixes the number of parameters, so k below stays in range.
    auto [first, fresh] = shapeParams_.try_emplace(shape, names);
    if (!fresh && first->second != names) {
        std::size_t k = 0;
        for (auto& seg : pm.segments) {
            if (seg[0] != ':') continue;
            const std::string& want = first->second[k++];
            if (seg.substr(1) == want) continue;
            notes.push_back("parameter :" + seg.substr(1) + " is :" + want + ", as in the earlier path of this shape");
            for (auto& [from, to] : pm.params)
                if (to == seg.substr(1)) to = want;
            seg = ":" + want;
        }
    }
    if (!notes.empty()) {
        std::string shown;
        for (const auto& s : pm.segments) shown += "/" + s;
        if (shown.empty()) shown = "/";
        loss(at, "path", fmt::format("path {} becomes {}: {}", path, shown, fmt::join(notes, "; ")));
    }
    return pm;
}

// The first tag picks the module, else the first literal segment of the path, else Root. The group
// key says which of these it was, so a tag pets and untagged paths under /pets are two modules;
// the names clash without case and become pets and Pets2.
std::string Importer::moduleFor(Node op, const PathMap& pm) {
    std::string group;
    std::string base;
    Node tags = op.child("tags");
    if (tags && tags.v->is_array() && !tags.v->empty() && (*tags.v)[0].is_string() &&
        !(*tags.v)[0].get<std::string>().empty()) {
        const std::string tag = (*tags.v)[0].get<std::string>();
        group = "tag\n" + tag;
        base = TypeName(tag);
    } else if (!pm.segments.empty() && pm.segments[0][0] != ':') {
        group = "path\n" + pm.segments[0];
        base = TypeName(Pascal(pm.segments[0]));
    } else {
        group = "root";
        base = "Root";
    }
    auto it = moduleOfGroup_.find(group);
    if (it != moduleOfGroup_.end()) return it->second;
    const std::string name = moduleNames_.take(base);
    moduleOfGroup_[group] = name;
    // The index is noted before the entry is added, when the size is still the position it will
    // have.
    moduleIndex_[name] = modules_.size();
    ModuleOut& m = modules_.emplace_back();
    m.name = name;
    if (group.rfind("tag\n", 0) == 0) {
        // substr(4) cuts off "tag" and the line break, which leaves the tag as the document writes
        // it.
        auto d = tagDescriptions_.find(group.substr(4));
        if (d != tagDescriptions_.end()) m.description = d->second;
    }
    return name;
}

std::vector<std::string> Importer::v2Media(Node op, const char* key) {
    const SourceFile& root = files_.Root();
    // A list on the operation replaces the document's even when it is empty; the two are not
    // joined.
    Node list = op.has(key) ? op.child(key) : Node{&root.Doc, &root, ""}.child(key);
    std::vector<std::string> out;
    if (list && list.v->is_array())
        for (const auto& m : *list.v)
            if (m.is_string()) out.push_back(m.get<std::string>());
    return out;
}

// Gives the middleware names for an operation and, the first time a scheme is met, prepares its
// entry for the configuration. A security list on the operation replaces the document's, so an
// empty one there means no middleware at all.
std::vector<std::string> Importer::middlewareOf(Node op, const std::string& at) {
    const SourceFile& root = files_.Root();
    Node doc{&root.Doc, &root, ""};
    Node sec = op.has("security") ? op.child("security") : doc.child("security");
    std::vector<std::string> out;
    if (!sec || !sec.v->is_array() || sec.v->empty()) return out;
    if (sec.v->size() > 1) {
        // An empty object among the alternatives means that a call without credentials is accepted
        // too.
        bool optional = false;
        for (const auto& r : *sec.v)
            if (r.is_object() && r.empty()) optional = true;
        loss(sec.at(), "security",
             optional ? "authentication is optional here; the contract's middleware always runs"
                      : fmt::format("{} alternative security requirements; the contract runs the first one's "
                                    "middleware only",
                                    sec.v->size()));
    }
    Node first = sec.item(0);
    if (!first.isObject()) return out;
    // The schemes inside one requirement all apply together, so each gives a middleware of its
    // own.
    for (auto it = first.v->begin(); it != first.v->end(); ++it) {
        const std::string scheme = it.key();
        if (it.value().is_array() && !it.value().empty())
            loss(first.child(scheme).at(), "security",
                 fmt::format("the scopes {} of {} are not carried; the middleware is named by the scheme only",
                             it.value().dump(), Json(scheme).dump()));
        auto known = middlewareOfScheme_.find(scheme);
        // A scheme is named and converted once; later operations reuse the name, and its losses
        // are not worked out again.
        if (known == middlewareOfScheme_.end()) {
            const std::string name = middlewareNames_.take(TypeName(scheme));
            known = middlewareOfScheme_.emplace(scheme, name).first;
            Node def = deref(v2_ ? doc.child("securityDefinitions").child(scheme)
                                 : doc.child("components").child("securitySchemes").child(scheme));
            // Declared out here because def is pointed at it below and is read after that block
            // has ended.
            Json converted;
            if (v2_ && def.isObject()) {
                // Swagger 2.0 schemes in the form the export writes.
                converted = Json::object();
                const std::string type = def.text("type");
                if (!def.text("description").empty()) converted["description"] = def.text("description");
                if (type == "basic") {
                    converted["type"] = "http";
                    converted["scheme"] = "basic";
                } else if (type == "apiKey") {
                    converted["type"] = "apiKey";
                    converted["in"] = def.text("in");
                    converted["name"] = def.text("name");
                } else if (type == "oauth2") {
                    const std::string flow = def.text("flow");
                    // Two of the flows have other names in OpenAPI 3: accessCode is
                    // authorizationCode there, and application is clientCredentials. Names such as
                    // implicit and password are the same and pass through.
                    const std::string name = flow == "accessCode" ? "authorizationCode"
                                             : flow == "application" ? "clientCredentials" : flow;
                    Json f = Json::object();
                    if (!def.text("authorizationUrl").empty()) f["authorizationUrl"] = def.text("authorizationUrl");
                    if (!def.text("tokenUrl").empty()) f["tokenUrl"] = def.text("tokenUrl");
                    f["scopes"] = def.has("scopes") && def.child("scopes").isObject() ? *def.child("scopes").v : Json::object();
                    converted["type"] = "oauth2";
                    converted["flows"] = Json{{name.empty() ? "implicit" : name, f}};
                } else {
                    converted["type"] = type;
                }
                def = Node{&converted, def.file, def.ptr};
            }
            if (def.isObject()) {
                const std::string type = def.text("type");
                // Each type needs the fields that give it meaning: http its scheme, apiKey a name
                // and a place to look for it. A scheme without them is reported and left out of
                // the configuration.
                bool fits = type == "oauth2" || type == "openIdConnect" ||
                            (type == "http" && !def.text("scheme").empty()) ||
                            (type == "apiKey" && !def.text("name").empty() &&
                             (def.text("in") == "header" || def.text("in") == "query" || def.text("in") == "cookie"));
                if (fits) {
                    // The document's own scheme object, without $ref or extensions.
                    Json copy = Json::object();
                    for (auto f = def.v->begin(); f != def.v->end(); ++f)
                        if (f.key().rfind("x-", 0) != 0) copy[f.key()] = f.value();
                    schemes_[name] = std::move(copy);
                } else {
                    loss(def.at(), "security", fmt::format("security scheme {} of type {} is not mapped to a scheme",
                                                           Json(scheme).dump(), Json(type).dump()));
                }
            } else {
                loss(at, "security", fmt::format("security scheme {} is not declared", Json(scheme).dump()));
            }
        }
        // The action names the middleware even when its scheme could not be mapped, so the need
        // for a check is not lost from the contract.
        out.push_back(known->second);
    }
    return out;
}
void Importer::importOperations() {
    const SourceFile& root = files_.Root();
    Node doc{&root.Doc, &root, ""};
    Node paths = doc.child("paths");
    if (!paths.isObject()) return;
    for (auto it = paths.v->begin(); it != paths.v->end(); ++it) {
        const std::string path = it.key();
        // Both nodes are needed: item holds the content, which may sit behind a reference, while
        // itemAt stays at the path itself and gives the place for messages and origins.
        Node itemAt = paths.child(path);
        Node item = deref(itemAt);
        if (!item.isObject()) continue;
        bool any = false;
        for (auto m = item.v->begin(); m != item.v->end(); ++m)
            if (std::find(std::begin(kMethods), std::end(kMethods), m.key()) != std::end(kMethods)) any = true;
        // A path without any operation is not mapped, so its parameter names do not bind later
        // paths of the same shape.
        if (!any) continue;
        const PathMap pm = mapPath(path, itemAt.at());
        for (auto m = item.v->begin(); m != item.v->end(); ++m) {
            const std::string method = m.key();
            if (std::find(std::begin(kMethods), std::end(kMethods), method) == std::end(kMethods)) continue;
            // Counts dropped operations too, whereas Actions counts the kept ones; the difference
            // between the two shows how many were lost.
            ++out_.Operations;
            const std::string at = itemAt.at() + "/" + method;
            if (!isZarnMethod(method)) {
                loss(at, "method", fmt::format("{} operations cannot be expressed; the operation is dropped", upper(method)));
                continue;
            }
            importOperation(method, deref(item.child(method)), item, pm, at);
        }
    }
}

// paramModel makes a model of query parameters (or Swagger 2.0 form
// fields), one field per parameter, named by its wire name.
std::string Importer::paramModel(const std::string& qname, const std::vector<Node>& params, std::string_view what) {
    // The model is entered in modelIndex_ but not in memo_: no schema of the description stands
    // behind it, so no reference can lead to it.
    const std::size_t idx = models_.size();
    ModelOut& q = models_.emplace_back();
    modelIndex_[qname] = idx;
    q.m.Name = qname;
    Names fields;
    for (const Node& p : params) {
        const std::string wire = p.text("name");
        Node schema = p.child("schema");
        if (!schema) {
            // A parameter may describe its value by media type instead of by a schema; the first
            // media type listed is taken.
            Node content = p.child("content");
            if (content.isObject() && !content.v->empty()) schema = content.child(content.v->begin().key()).child("schema");
        }
        // A Swagger 2.0 parameter is its own schema.
        if (!schema && v2_) schema = p;
        Shape shape = typeOf(schema, qname + Pascal(wire), 1);
        ast::Field f;
        if (shape.map) {
            f.Type = "Map";
            f.IsMap = true;
            f.MapValueType = shape.type;
        } else {
            f.Type = shape.type;
        }
        f.IsArray = shape.array;
        if (shape.map || modelIndex_.count(shape.type) != 0)
            loss(p.at(), "query", fmt::format("{} {} is an object; the contract sends it as JSON text", what,
                                              Json(wire).dump()));
        // In Swagger 2.0 only the format multi repeats the key for each item; a missing format
        // means comma-separated.
        if (v2_ && shape.array && p.text("collectionFormat") != "multi")
            loss(p.at(), "query", fmt::format("{} {} is a {}-separated list; the contract repeats the key", what,
                                              Json(wire).dump(), p.text("collectionFormat").empty() ? "csv" : p.text("collectionFormat")));
        if (v2_ && p.text("type") == "file")
            loss(p.at(), "body", fmt::format("{} {} is a file; read as text", what, Json(wire).dump()));
        std::string fieldName = WireName(wire);
        // Unlike in a body model, nothing is inherited here, so any name already taken is a real
        // clash.
        const bool clash = fields.taken(fieldName);
        if (clash) fieldName = fields.take(fieldName, "_");
        else fields.reserve(fieldName);
        if (fieldName != wire)
            loss(p.at(), "name", fmt::format("{} {} {}; it is {} on the wire now", what, Json(wire).dump(),
                                             clash ? "collides with another" : "is not a valid zarn name", fieldName));
        f.Name = fieldName;
        const bool required = p.v->value("required", false);
        f.Optional = !required;
        if (!required) {
            // A parameter without a schema passes an absent node, for which defaultOf finds
            // nothing and gives "".
            f.Default = defaultOf(schema, shape, p.at());
            if (!f.Default.empty()) f.Optional = false;
        }
        q.fieldOrigins.push_back(p.at());
        q.m.Fields.push_back(std::move(f));
    }
    return qname;
}

// Turns one operation into an action: its route and name, then its parameters, body and responses,
// and last its middleware. item is the path item the operation sits in, which may hold parameters
// for all its operations. at is the operation's place and is used for losses and origins.
void Importer::importOperation(const std::string& method, Node op, Node item,
                               const PathMap& pm, const std::string& at) {
    if (!op.isObject()) {
        loss(at, "operation", "the operation is not an object; dropped");
        return;
    }
    // The key leaves out parameter names: GET on /a/{id} and on /a/{name} both give "GET/a/:", and
    // the second one is dropped as a duplicate.
    std::string route = upper(method);
    for (const auto& s : pm.segments) route += "/" + (s[0] == ':' ? std::string(":") : s);
    if (!routes_.insert(route).second) {
        loss(at, "duplicate", "the operation's route is the same as an earlier one's once mapped; dropped");
        return;
    }
    // Comes after the duplicate test, so that a dropped operation neither creates an empty module
    // nor uses up an action name.
    const std::string moduleName = moduleFor(op, pm);
    // modules_ is a vector, but only moduleFor adds to it, and that call is done; the reference
    // stays valid to the end of this method.
    ModuleOut& mod = modules_[moduleIndex_[moduleName]];
    ActionOut ao;
    ast::Action& a = ao.a;
    std::string id = op.text("operationId");
    // Without an operationId the name is made of the method and the path: GET
    // /pets/:id/owners/:oid gives getPetsByIdOwnersAndOid. The first parameter is joined with By,
    // later ones with And.
    if (id.empty()) {
        id = method;
        bool param = false;
        for (const auto& s : pm.segments) {
            if (s[0] == ':') {
                id += (param ? "And" : "By") + Pascal(s.substr(1));
                param = true;
            } else {
                id += Pascal(s);
            }
        }
    }
    a.Name = mod.actionNames.take(ActionName(id));
    a.Method = upper(method);
    std::string summary = op.text("summary");
    if (summary.empty()) summary = op.text("description");
    a.Description = OneLine(summary);
    // Made from the final name, so that a number added to keep actions apart also shows in the
    // types named after this one.
    const std::string pascal = Pascal(a.Name);

    // Parameters: the path item's, then the operation's, which win.
    std::vector<std::pair<std::string, Node>> params;
    for (Node list : {item.child("parameters"), op.child("parameters")}) {
        if (!list || !list.v->is_array()) continue;
        for (std::size_t i = 0; i < list.v->size(); ++i) {
            Node p = deref(list.item(i));
            if (!p.isObject()) continue;
            // A parameter is identified by its place and name together, so a query id and a path
            // id are two. One given again on the operation takes the other's position in the list,
            // which keeps the order of the fields.
            const std::string k = p.text("in") + "\n" + p.text("name");
            auto same = std::find_if(params.begin(), params.end(), [&](const auto& e) { return e.first == k; });
            if (same != params.end()) same->second = p;
            else params.emplace_back(k, p);
        }
    }
    std::vector<Node> query, form;
    Node bodyParam;
    for (const auto& [k, p] : params) {
        const std::string in = p.text("in");
        const std::string name = p.text("name");
        if (in == "query") {
            query.push_back(p);
        } else if (v2_ && in == "body") {
            bodyParam = p;
        } else if (v2_ && in == "formData") {
            form.push_back(p);
        } else if (in == "path") {
            // In Swagger 2.0 the parameter carries its type itself; in OpenAPI 3 a schema beneath
            // it does. Only the type is looked at, because the path already provides the
            // parameter.
            Node schema = v2_ ? p : deref(p.child("schema"));
            const std::string type = schema.text("type");
            if (!type.empty() && type != "string")
                loss(p.at(), "path-parameter",
                     fmt::format("path parameter {} is of type {}; the contract's path parameters are texts",
                                 Json(name).dump(), type));
        } else {
            // Header and cookie parameters end up here, as do ones with no place given.
            loss(p.at(), "parameter",
                 fmt::format("{} parameter {} cannot be expressed; dropped", in.empty() ? "unplaced" : in,
                             Json(name).dump()));
        }
    }
    if (!query.empty()) a.Query = paramModel(types_.take(pascal + "Query"), query, "query");
    if (!form.empty()) {
        loss(at + "/parameters", "body", "the body is form data; the contract reads the same fields as JSON");
        if (method == "get") {
            loss(at + "/parameters", "body", "a GET body cannot be expressed (the contract sends a GET's input as the query string); dropped");
        } else {
            a.Input = paramModel(types_.take(pascal + "Request"), form, "form field");
        }
    }

    if (bodyParam) {
        const std::vector<std::string> consumes = v2Media(op, "consumes");
        // No list of media types, neither on the operation nor on the document, is read as JSON.
        bool json = consumes.empty();
        for (const auto& m : consumes) json = json || isJsonMedia(m);
        Node schema = bodyParam.child("schema");
        if (!json) {
            loss(bodyParam.at(), "body", fmt::format("a body of {} cannot be expressed; dropped", fmt::join(consumes, ", ")));
        } else if (!schema) {
            loss(bodyParam.at(), "body", "the body has no schema; dropped");
        } else if (method == "get") {
            loss(bodyParam.at(), "body", "a GET body cannot be expressed (the contract sends a GET's input as the query string); dropped");
        } else {
            if (!bodyParam.v->value("required", false))
                loss(bodyParam.at(), "body", "the body is optional; the contract's input is always required");
            Shape s = typeOf(schema, pascal + "Request", 1);
            // An input has to be one model. Lists, maps, scalars and enums are dropped with a
            // loss, even though their shape is known.
            if (!s.array && !s.map && modelIndex_.count(s.type) != 0) a.Input = s.type;
            else loss(schema.at(), "body", fmt::format("the body is {}; the contract's input is a model; dropped", typeText(s)));
        }
    }
    if (Node body = deref(op.child("requestBody")); body.isObject()) {
        Node content = body.child("content");
        std::string media;
        std::vector<std::string> others;
        if (content.isObject()) {
            // The first JSON type in document order is kept. The second loop gathers all the rest
            // only to name them in the message.
            for (auto c = content.v->begin(); c != content.v->end(); ++c)
                if (media.empty() && isJsonMedia(c.key())) media = c.key();
            for (auto c = content.v->begin(); c != content.v->end(); ++c)
                if (c.key() != media) others.push_back(c.key());
        }
        // Form bodies are a second choice, looked at only when there is no JSON type. Only the
        // first listed type is tried.
        if (media.empty() && !others.empty()) {
            const std::string& first = others.front();
            if (first.rfind("multipart/form-data", 0) == 0 || first.rfind("application/x-www-form-urlencoded", 0) == 0) {
                // media takes a copy before the erase, after which first no longer refers to the
                // chosen type. With it gone from others, it is not listed as an alternative to
                // itself.
                media = first;
                others.erase(others.begin());
                loss(content.child(media).at(), "body",
                     fmt::format("the body is {}; the contract reads the same fields as JSON", media));
            }
        }
        if (!others.empty() && !media.empty())
            loss(content.at(), "body", fmt::format("the body may also be {}; only {} is kept", fmt::join(others, ", "), media));
        if (media.empty()) {
            loss(body.at(), "body",
                 fmt::format("a body of {} cannot be expressed; dropped", others.empty() ? "no media type" : fmt::format("{}", fmt::join(others, ", "))));
        } else if (Node schema = content.child(media).child("schema"); !schema) {
            loss(content.child(media).at(), "body", "the body has no schema; dropped");
        } else if (method == "get") {
            loss(body.at(), "body", "a GET body cannot be expressed (the contract sends a GET's input as the query string); dropped");
        } else {
            // A request body is optional unless it says "required": true.
            if (Node req = body.child("required"); !req || !req.v->is_boolean() || !req.v->get<bool>())
                loss(req ? req.at() : body.at(), "body", "the body is optional; the contract's input is always required");
            Shape s = typeOf(schema, pascal + "Request", 1);
            // The same rule as for the Swagger 2.0 body above: one model, or no input.
            if (!s.array && !s.map && modelIndex_.count(s.type) != 0) {
                a.Input = s.type;
            } else {
                loss(schema.at(), "body",
                     fmt::format("the body is {}; the contract's input is a model; dropped", typeText(s)));
            }
        }
    }

    std::string status;
    if (Node responses = op.child("responses"); responses.isObject()) {
        std::vector<std::string> success;
        for (auto r = responses.v->begin(); r != responses.v->end(); ++r)
            if (!r.key().empty() && r.key()[0] == '2') success.push_back(r.key());
        // 200 is tested last and so overrides 201; without either, the first success code in the
        // document is kept.
        if (std::find(success.begin(), success.end(), "201") != success.end()) status = "201";
        if (std::find(success.begin(), success.end(), "200") != success.end()) status = "200";
        if (status.empty() && !success.empty()) status = success.front();
        // Swagger 2.0 puts the schema straight on the response, OpenAPI 3 puts it under content.
        auto hasBody = [&](const std::string& code) {
            Node r = deref(responses.child(code));
            if (v2_) return r.has("schema");
            Node c = r.child("content");
            return c.isObject() && !c.v->empty();
        };
        std::size_t withBody = 0;
        for (const auto& code : success)
            if (hasBody(code)) ++withBody;
        // Reported only when something is lost: several responses have a body, or the only body
        // belongs to a code that is not kept. A 200 with a body beside an empty 204 passes
        // silently.
        if (withBody > 1 || (success.size() > 1 && withBody == 1 && !hasBody(status)))
            loss(responses.at(), "responses",
                 fmt::format("{} success responses ({}); only {} is kept", success.size(), fmt::join(success, ", "), status));
        if (!status.empty() && v2_) {
            Node r = deref(responses.child(status));
            const std::vector<std::string> produces = v2Media(op, "produces");
            bool json = produces.empty();
            for (const auto& m : produces) json = json || isJsonMedia(m);
            if (Node schema = r.child("schema"); schema && !json) {
                loss(r.at(), "response", fmt::format("a {} response cannot be expressed; the action has no output", fmt::join(produces, ", ")));
            } else if (schema) {
                Shape s = typeOf(schema, pascal + "Response", 1);
                // An output may be a model, an enum, a scalar or a list of these, which is wider
                // than what an input may be; only a map has no place.
                if (s.map) {
                    loss(schema.at(), "response",
                         fmt::format("the response is {}; an output cannot be a map; the action has no output", typeText(s)));
                } else if (!(v2_ && schema.text("type") == "file")) {
                    a.Output = s.type;
                    a.OutputArray = s.array;
                } else {
                    loss(schema.at(), "response", "a file response cannot be expressed; the action has no output");
                }
            }
        } else if (!status.empty()) {
            Node r = deref(responses.child(status));
            Node content = r.child("content");
            std::string media;
            if (content.isObject()) {
                for (auto c = content.v->begin(); c != content.v->end(); ++c)
                    if (media.empty() && isJsonMedia(c.key())) media = c.key();
            }
            // There is content, but none of it is JSON. A response with no content at all is
            // simply an action without output and is not reported.
            if (media.empty() && content.isObject() && !content.v->empty()) {
                loss(content.at(), "response",
                     fmt::format("a {} response cannot be expressed; the action has no output", content.v->begin().key()));
            } else if (!media.empty()) {
                Node schema = content.child(media).child("schema");
                if (schema) {
                    Shape s = typeOf(schema, pascal + "Response", 1);
                    if (s.map) {
                        loss(schema.at(), "response",
                             fmt::format("the response is {}; an output cannot be a map; the action has no output", typeText(s)));
                    } else {
                        a.Output = s.type;
                        a.OutputArray = s.array;
                    }
                }
            }
        } else {
            loss(responses.at(), "responses", "no success response is declared");
        }
    }
    // The code expected follows from the method and, for DELETE, from whether there is an output,
    // so this has to come after the output is settled. A DELETE that returns a model is expected
    // to answer 200, one without output 204.
    const std::string answers = a.Method == "POST" ? "201" : (a.Method == "DELETE" && a.Output.empty()) ? "204" : "200";
    // The range 2XX covers whatever code is expected, so it is no difference worth reporting.
    if (!status.empty() && status != answers && status != "2XX" && status != "2xx")
        loss(at + "/responses/" + PointerToken(status), "status",
             fmt::format("the operation answers {}; the contract's servers answer {}", status, answers));

    a.Middleware = middlewareOf(op, at);
    ao.segments = pm.segments;
    ao.origin = at;
    // The key joins module and action, as in Pets_listPets, because action names are unique only
    // inside their module.
    out_.From.Operations[moduleName + "_" + a.Name] = at;
    mod.actions.push_back(std::move(ao));
    ++out_.Actions;
}

// Writes one field line: an optional list of texts named tags gives "tags?: string[]", and an int
// named limit with a default gives "limit: int @default(20)".
std::string shapeLine(const ast::Field& f) {
    std::string line = "  " + f.Name + (f.Optional ? "?: " : ": ");
    if (f.IsMap) line += "Map<string, " + f.MapValueType + ">";
    else line += f.Type;
    if (f.IsArray) line += "[]";
    if (!f.Default.empty()) line += " @default(" + f.Default + ")";
    return line + "\n";
}

// Prints everything gathered into out_.Files. It decides which file each type belongs to, writes
// enums and models, then one file per module, then the entry file and the configuration. It moves
// some texts out as it goes, so it is meant to run once, after all operations are in.
void Importer::writeFiles() {
    // Which modules reach each type, through inputs, outputs, queries,
    // fields and parents.
    std::unordered_map<std::string, std::string> owner;  // type -> module, "" for several
    for (const auto& mod : modules_) {
        // Kept per module. It also ends the walk when models refer to each other in a circle.
        std::unordered_set<std::string> seen;
        std::vector<std::string> work;
        for (const auto& ao : mod.actions)
            for (const std::string* t : {&ao.a.Input, &ao.a.Output, &ao.a.Query})
                if (!t->empty()) work.push_back(*t);
        while (!work.empty()) {
            std::string t = std::move(work.back());
            work.pop_back();
            if (!seen.insert(t).second) continue;
            auto o = owner.find(t);
            // The first module to reach a type owns it, and a second one clears the owner. The
            // empty name equals no module, so the type stays shared from then on.
            if (o == owner.end()) owner.emplace(t, mod.name);
            else if (o->second != mod.name) o->second.clear();
            auto m = modelIndex_.find(t);
            // Scalars and enums lead to no further types, so the walk stops at them.
            if (m == modelIndex_.end()) continue;
            const ast::Model& model = models_[m->second].m;
            if (!model.Extends.empty()) work.push_back(model.Extends);
            for (const auto& f : model.Fields) work.push_back(f.IsMap ? f.MapValueType : f.Type);
        }
    }
    Names fileNames;
    std::unordered_map<std::string, std::string> fileOf;  // module -> file stem
    for (const auto& mod : modules_) {
        std::string stem;
        for (char c : mod.name) stem += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        // File names are kept apart from each other as well, since lowering the letters and adding
        // numbers could make two of them equal.
        fileOf[mod.name] = fileNames.take(stem, "_");
    }
    // Taken after the modules, which have first choice: with a module named Shared, the common
    // file becomes shared_2.zarn.
    const std::string shared = fileNames.take("shared", "_");
    std::map<std::string, std::string> modelFiles;
    auto fileFor = [&](const std::string& type) {
        // Types that several modules reach, and those that none reaches, go to the shared file.
        auto o = owner.find(type);
        return "models/" + (o == owner.end() || o->second.empty() ? shared : fileOf[o->second]) + ".zarn";
    };
    // Enums are written before models, so in each file they come first, each group in the order
    // its types were built.
    for (const auto& eo : enums_) {
        std::string& text = modelFiles[fileFor(eo.e.Name)];
        if (!text.empty()) text += "\n";
        text += "enum " + eo.e.Name + " {\n";
        if (!eo.e.Description.empty()) text += "  description: \"" + eo.e.Description + "\"\n";
        for (const auto& v : eo.e.Values) text += "  " + v + "\n";
        text += "}\n";
    }
    for (const auto& mo : models_) {
        std::string& text = modelFiles[fileFor(mo.m.Name)];
        if (!text.empty()) text += "\n";
        text += "model " + mo.m.Name + (mo.m.Extends.empty() ? "" : " extends " + mo.m.Extends) + " {\n";
        if (!mo.m.Description.empty()) text += "  description: \"" + mo.m.Description + "\"\n";
        for (const auto& f : mo.m.Fields) text += shapeLine(f);
        text += "}\n";
    }
    // Only the texts are moved out; the map keeps its keys, so the test for emptiness further down
    // still holds.
    for (auto& [path, text] : modelFiles) out_.Files[path] = std::move(text);

    for (const auto& mod : modules_) {
        // The prefix: the literal segments every action's path begins with,
        // leaving each action at least one of its own.
        std::size_t common = mod.actions.empty() ? 0 : mod.actions[0].segments.size();
        // common only ever shrinks. For /v1/pets and /v1/pets/:id it starts at 2, the first action
        // cuts it to 1 to keep a segment for itself, and the second agrees: the prefix is /v1 and
        // the paths are /pets and /pets/:id.
        for (const auto& ao : mod.actions) {
            std::size_t k = 0;
            // A parameter ends the prefix, even one that all the actions share.
            while (k < common && k < ao.segments.size() && ao.segments[k] == mod.actions[0].segments[k] &&
                   ao.segments[k][0] != ':')
                ++k;
            common = k;
            if (!ao.segments.empty()) common = std::min(common, ao.segments.size() - 1);
            else common = 0;
        }
        std::string prefix;
        for (std::size_t k = 0; k < common; ++k) prefix += "/" + mod.actions[0].segments[k];
        std::string text = "module " + mod.name + " {\n";
        if (!mod.description.empty()) text += "  description: \"" + OneLine(mod.description) + "\"\n";
        if (!prefix.empty()) text += "  prefix: " + prefix + "\n";
        for (const auto& ao : mod.actions) {
            const ast::Action& a = ao.a;
            std::string p;
            for (std::size_t k = common; k < ao.segments.size(); ++k) p += "/" + ao.segments[k];
            // An action at the root has no segments, and a path has to be written all the same.
            if (p.empty()) p = "/";
            text += "\n  action " + a.Name + " {\n";
            if (!a.Description.empty()) text += "    description: \"" + a.Description + "\"\n";
            text += "    method: " + a.Method + "\n    path: " + p + "\n";
            if (!a.Input.empty()) text += "    input: " + a.Input + "\n";
            if (!a.Output.empty()) text += "    output: " + a.Output + (a.OutputArray ? "[]" : "") + "\n";
            if (!a.Query.empty()) text += "    query: " + a.Query + "\n";
            for (const auto& m : a.Middleware) text += "    middleware: " + m + "\n";
            text += "  }\n";
        }
        text += "}\n";
        out_.Files["modules/" + fileOf[mod.name] + ".zarn"] = std::move(text);
    }

    const SourceFile& root = files_.Root();
    Node doc{&root.Doc, &root, ""};
    Node info = doc.child("info");
    std::string entry = "// The entry file: every model and module of the imported description";
    if (!info.text("title").empty()) entry += ",\n// " + OneLine(info.text("title"));
    entry += ".\n\n";
    // An import line is written only if files were made for it. The names after @ are the aliases
    // set in the configuration below.
    if (!modelFiles.empty()) entry += "import @models/*\n";
    if (!modules_.empty()) entry += "import @modules/*\n";
    out_.Files["app.zarn"] = entry;

    Json cfg = Json::object();
    cfg["input"] = "app.zarn";
    cfg["backend"] = "node";
    cfg["frontend"] = "typescript";
    cfg["out"] = "../generated";
    cfg["aliases"] = Json{{"models", "models"}, {"modules", "modules"}};
    Json oa = Json::object();
    if (!info.text("title").empty()) oa["title"] = info.text("title");
    if (!info.text("version").empty()) oa["version"] = info.text("version");
    if (!info.text("description").empty()) oa["description"] = info.text("description");
    // Swagger 2.0 gives the address in parts. Scheme, host and basePath are joined, with https
    // when no scheme is listed; without a host the basePath alone is used as a relative address.
    if (v2_ && (!doc.text("host").empty() || !doc.text("basePath").empty())) {
        std::string scheme = "https";
        if (Node schemes = doc.child("schemes"); schemes && schemes.v->is_array() && !schemes.v->empty() &&
                                                 (*schemes.v)[0].is_string())
            scheme = (*schemes.v)[0].get<std::string>();
        const std::string url = doc.text("host").empty() ? doc.text("basePath")
                                                         : scheme + "://" + doc.text("host") + doc.text("basePath");
        oa["servers"] = Json::array({Json{{"url", url}}});
    }
    if (Node servers = doc.child("servers"); servers && servers.v->is_array()) {
        Json list = Json::array();
        for (const auto& s : *servers.v) {
            // An entry without a usable url is left out, and if none remains, no list is written.
            if (!s.is_object() || !s.contains("url") || !s["url"].is_string() || s["url"].get<std::string>().empty())
                continue;
            Json e = Json::object();
            e["url"] = s["url"];
            if (s.contains("description") && s["description"].is_string()) e["description"] = s["description"];
            list.push_back(std::move(e));
        }
        if (!list.empty()) oa["servers"] = std::move(list);
    }
    // Keyed by middleware name rather than by the description's scheme name, so the configuration
    // matches the middleware lines of the actions.
    if (!schemes_.empty()) {
        Json sec = Json::object();
        for (const auto& [name, scheme] : schemes_) sec[name] = scheme;
        oa["security"] = std::move(sec);
    }
    if (!oa.empty()) cfg["openapi"] = std::move(oa);
    out_.Files["zarn.config.json"] = cfg.dump(2) + "\n";
}

// Runs the import once and hands its result over by moving it out, so the Importer cannot be used
// again. Only a document that is no object or has an unsupported version is an error here; trouble
// further in becomes a loss.
Result<Imported> Importer::run() {
    const Json& doc = files_.Root().Doc;
    if (!doc.is_object()) return errorf("the document is not an object");
    if (doc.contains("swagger")) {
        // An unquoted 2.0 in YAML is read as a number, and dump writes it back as "2.0", so both
        // spellings pass the test below.
        const std::string version = doc["swagger"].is_string() ? doc["swagger"].get<std::string>() : doc["swagger"].dump();
        if (version != "2.0") return errorf("Swagger {} cannot be imported (2.0, OpenAPI 3.0 and 3.1 can)", version);
        v2_ = true;
    } else {
        if (!doc.contains("openapi") || !doc["openapi"].is_string())
            return errorf("the document has no \"openapi\" version; is it an OpenAPI description?");
        const std::string version = doc["openapi"].get<std::string>();
        if (version.rfind("3.", 0) != 0) return errorf("OpenAPI {} cannot be imported (3.0 and 3.1 can)", version);
    }
    // Gathered before the operations, because moduleFor looks up the description when it creates a
    // module. The first entry for a tag is the one kept.
    if (auto tags = doc.find("tags"); tags != doc.end() && tags->is_array()) {
        for (const auto& t : *tags)
            if (t.is_object() && t.contains("name") && t["name"].is_string() && t.contains("description") &&
                t["description"].is_string())
                tagDescriptions_.emplace(t["name"].get<std::string>(), t["description"].get<std::string>());
    }
    importSchemas();
    importOperations();
    writeFiles();
    // The count includes the models made from query and form parameters, so it can exceed the
    // number of schemas in the description.
    out_.Models = models_.size();
    out_.Enums = enums_.size();
    out_.Modules = modules_.size();
    return std::move(out_);
}

}  // namespace

Result<Imported> ImportOpenAPI(const std::string& rootPath) {
    auto files = Files::Open(rootPath);
    if (!files.ok()) return files.error();
    // The Importer only refers to the files, and its nodes point into their documents; files lives
    // until this function returns.
    return Importer(**files).run();
}

std::string LossesJSON(const Imported& imported) {
    // A sorted map, and keys written in alphabetical order throughout, so that the same import
    // gives the same text each time. The losses themselves keep the order in which they were
    // found.
    std::map<std::string, std::size_t> byKind;
    for (const auto& l : imported.Losses) ++byKind[l.Kind];
    json::Writer w;
    w.beginObject();
    w.key("losses");
    w.beginArray();
    for (const auto& l : imported.Losses) {
        w.beginObject();
        w.field("kind", l.Kind);
        w.field("message", l.Message);
        w.field("pointer", l.Pointer);
        w.endObject();
    }
    w.endArray();
    w.key("summary");
    w.beginObject();
    w.key("actions");
    w.integer(static_cast<std::int64_t>(imported.Actions));
    w.key("byKind");
    w.beginObject();
    for (const auto& [k, n] : byKind) {
        w.key(k);
        w.integer(static_cast<std::int64_t>(n));
    }
    w.endObject();
    w.key("enums");
    w.integer(static_cast<std::int64_t>(imported.Enums));
    w.key("losses");
    w.integer(static_cast<std::int64_t>(imported.Losses.size()));
    w.key("models");
    w.integer(static_cast<std::int64_t>(imported.Models));
    w.key("modules");
    w.integer(static_cast<std::int64_t>(imported.Modules));
    w.key("operations");
    w.integer(static_cast<std::int64_t>(imported.Operations));
    w.endObject();
    w.endObject();
    return w.take() + "\n";
}

}  // namespace zarn::importer
