/*
 * Speaks the Language Server Protocol over a byte stream: a framed JSON message is read, sorted
 * into request or notification, and answered in turn, one at a time. A document request is looked
 * up in a table and handed to a handler together with that file's index and line map. A
 * notification changes the editor texts held in the shared state and then runs a full analysis,
 * which loads and validates the contract, sends the diagnostics that differ from the last ones,
 * and leaves the loaded contract for later hovers and completions. The client's initialize request
 * has to come first, because it sets the entry file and the import aliases that the analysis uses.
 */
#include "lsp/server.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "breaking/compare.h"
#include "breaking/gitsource.h"
#include "config/config.h"
#include "contract/lexer.h"
#include "contract/loader.h"
#include "contract/parser.h"
#include "contract/validator.h"
#include "format/format.h"
#include "lsp/index.h"
#include "support/fsutil.h"

namespace zarn::lsp {

using json = nlohmann::json;

// ---- framing ----

bool ReadMessage(std::FILE* in, std::string& body) {
    // Returns false once the input has ended and there is nothing to handle. True with an empty
    // body means the headers held no usable length; the empty text then fails to parse in Handle,
    // which answers with a parse error.
    body.clear();
    std::size_t length = 0;
    bool haveLength = false, sawHeader = false;
    std::string line;
    for (;;) {
        line.clear();
        int c;
        while ((c = std::fgetc(in)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
        // Input that ends in the middle of a line still has that line looked at below; the check
        // at the foot of the loop then gives up, since no body can follow.
        if (c == EOF && line.empty()) return false;
        // Dropping the "\r" lets lines that end in a bare "\n" pass as well as the protocol's
        // "\r\n".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) {
            if (!sawHeader) continue;  // stray blank lines between messages
            break;
        }
        sawHeader = true;
        constexpr std::string_view kLength = "content-length:";
        // The strict comparison skips a header with nothing after its colon, so haveLength stays
        // as it was.
        if (line.size() > kLength.size()) {
            std::string head = line.substr(0, kLength.size());
            // Header names are compared in lower case, so "Content-Length" and "content-length"
            // both match.
            std::transform(head.begin(), head.end(), head.begin(), [](unsigned char ch) { return std::tolower(ch); });
            if (head == kLength) {
                std::size_t i = kLength.size();
                while (i < line.size() && line[i] == ' ') ++i;
                std::size_t n = 0;
                bool digits = i < line.size();
                for (; i < line.size(); ++i) {
                    // The bound is tested before the multiplication: n is at most 2^40 when it is
                    // multiplied by ten, so the sum cannot wrap in a 64-bit size.
                    if (line[i] < '0' || line[i] > '9' || n > (std::size_t{1} << 40)) {
                        digits = false;
                        break;
                    }
                    n = n * 10 + static_cast<std::size_t>(line[i] - '0');
                }
                // A later length header replaces an earlier one, even when its value is malformed:
                // "12x" or "12 " leaves haveLength false.
                haveLength = digits;
                length = n;
            }
        }
        if (c == EOF) return false;
    }
    if (!haveLength) return true;  // answered as a malformed message
    // Read as the bytes come, so a length larger than what follows costs
    // only what arrives.
    char chunk[1 << 16];
    // A body of 150000 bytes arrives as 65536, 65536 and 18928. A length of 0 skips the loop and
    // gives an empty body.
    while (body.size() < length) {
        std::size_t want = std::min(sizeof chunk, length - body.size());
        std::size_t got = std::fread(chunk, 1, want, in);
        body.append(chunk, got);
        // A short read means the stream ended. What did arrive is still handed on, and the next
        // call then returns false.
        if (got < want) return !body.empty();
    }
    return true;
}

void WriteMessage(std::FILE* out, const json& message) {
    // The replace handler swaps invalid UTF-8 for a replacement character. The default handler
    // would throw, and texts here can carry raw bytes from a contract file.
    std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
    // The length counts bytes, not characters, so it has to be taken from the serialized text that
    // is written next.
    std::fprintf(out, "Content-Length: %zu\r\n\r\n", text.size());
    std::fwrite(text.data(), 1, text.size(), out);
    // Without the flush the reply could sit in the stream's buffer while the client waits for it.
    std::fflush(out);
}

// ---- paths and positions ----

namespace {

std::string uriToPath(const std::string& uri) {
    std::string_view u = uri;
    if (u.rfind("file://", 0) == 0) u.remove_prefix(7);
    std::string out;
    for (std::size_t i = 0; i < u.size(); ++i) {
        // Both digits are checked before std::stoi sees them, so it cannot throw; a "%" without
        // two hex digits after it is copied as it stands.
        if (u[i] == '%' && i + 2 < u.size() && std::isxdigit(static_cast<unsigned char>(u[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(u[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(std::string(u.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(u[i]);
        }
    }
    return out;
}

// The reverse of uriToPath. Bytes outside the plain set are escaped one by one, so a space becomes
// "%20" and the two bytes of "é" become "%C3%A9".
std::string pathToUri(const std::string& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out = "file://";
    // The byte must be unsigned: a negative char would give a negative index into kHex after the
    // shift.
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

json position(const LineMap& map, std::size_t offset) {
    auto p = map.at(offset);
    return {{"line", p.line}, {"character", p.character}};
}

// The end offset is exclusive, as in the protocol, so a name at bytes 10 to 14 covers four bytes.
json range(const LineMap& map, std::size_t b, std::size_t e) {
    return {{"start", position(map, b)}, {"end", position(map, e)}};
}

// Every byte of a multi-byte UTF-8 character counts as part of a name, so a word boundary is never
// found inside one.
bool isIdentByte(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// quotedNames lists the names a message quotes ("..."), in order.
std::vector<std::string> quotedNames(const std::string& message) {
    // Quotes are taken in pairs: unknown "Usr" in "Post" gives Usr, then Post. A last quote
    // without a partner is ignored.
    std::vector<std::string> out;
    for (std::size_t i = message.find('"'); i != std::string::npos;) {
        std::size_t j = message.find('"', i + 1);
        if (j == std::string::npos) break;
        out.push_back(message.substr(i + 1, j - i - 1));
        i = message.find('"', j + 1);
    }
    return out;
}

}  // namespace

// ---- the server's state ----

struct Server::State {
    // An open document as the editor has it. The version is only carried along, to be sent back
    // with the diagnostics.
    struct Doc {
        std::string text;
        std::int64_t version = 0;
    };
    // A file's index with the exact text it was built from, since the byte offsets in the index
    // mean nothing for another text. The built flag tells a new slot from an empty file, whose
    // text is equal to the slot's initial one.
    struct Indexed {
        std::string text;
        Index index;
        bool built = false;
    };

    std::string root;
    std::string entry;  // absolute; "" when no configuration was found
    // Starts from the default aliases; those in the configuration are laid over them key by key.
    loader::AliasMap aliases;
    std::string backend, frontend;
    // Names the older contract to compare with: "git:" and a revision, or a path. Empty turns the
    // comparison off.
    std::string breakingAgainst;
    // Set only when the older contract both loads and validates; without a value no
    // breaking-change warnings are produced.
    std::optional<ast::AST> base;
    std::string baseError;

    std::map<std::string, Doc> docs;  // by path
    // The open documents' texts by path, in the form the loader takes. It has to change together
    // with docs, or the analysis would see a different text than the editor shows.
    std::map<std::string, std::string> overlay;
    std::map<std::string, loader::Sources::Parsed> cache;
    // A std::map keeps its entries in place when others are added, so a request may hold a pointer
    // to one slot while it indexes more files. Only notifications erase slots.
    std::map<std::string, Indexed> indexes;
    // A failed load leaves this untouched, so hover and completion go on working while a line is
    // half typed. It may hold validation errors, so readers cannot count on names being unique or
    // on inheritance being free of cycles.
    ast::AST contract;  // the last contract that loaded
    std::vector<std::string> files;
    // Holds non-empty lists only; analyse treats a path that is absent here as one that last
    // showed nothing.
    std::map<std::string, json> published;  // path -> the diagnostics last shown, when not none

    bool initialized = false;
    std::string touched;  // the document the last change was to: its diagnostics are always sent

    // Gives a file's current text, with the editor's text ahead of the disk, or null when it
    // cannot be read. Disk text is stored in the file's index slot, which keeps the returned
    // pointer valid after the call. The disk is read on each call, but the index is rebuilt only
    // when the text differs.
    const std::string* textOf(const std::string& path) {
        if (auto it = overlay.find(path); it != overlay.end()) return &it->second;
        // Entries stay put (a request may hold one) while the file is gone.
        auto text = fs::readRegularFile(path);
        if (!text.ok()) return nullptr;
        auto& slot = indexes[path];
        if (!slot.built || slot.text != *text) {
            slot.text = std::move(text).value();
            slot.index = Build(slot.text);
            slot.built = true;
        }
        return &slot.text;
    }

    // indexOf gives the file's index, built again only when its text changed.
    const Indexed* indexOf(const std::string& path) {
        if (auto it = overlay.find(path); it != overlay.end()) {
            // textOf returns overlay text without indexing it, so the slot for an open document is
            // brought up to date here.
            auto& slot = indexes[path];
            if (!slot.built || slot.text != it->second) {
                slot.text = it->second;
                slot.index = Build(slot.text);
                slot.built = true;
            }
            return &slot;
        }
        // For a file that is not open, textOf has already filled and built the slot as a side
        // effect.
        if (!textOf(path)) return nullptr;
        return &indexes[path];
    }

    // projectFiles lists every file navigation looks through.
    std::vector<std::string> projectFiles() const {
        // Open documents the project does not reach are added after its own files. Each path must
        // appear once, or a rename would list the same edit twice.
        std::vector<std::string> out = files;
        for (const auto& [path, doc] : docs)
            if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
        return out;
    }

    // The pointer leads into the last loaded contract and is good only until the next analysis
    // replaces it.
    const ast::Enum* enumNamed(const std::string& name) const {
        for (const auto& e : contract.Enums)
            if (e.Name == name) return &e;
        return nullptr;
    }
    const ast::Model* modelNamed(const std::string& name) const {
        for (const auto& m : contract.Models)
            if (m.Name == name) return &m;
        return nullptr;
    }
};

Server::Server(const emitter::Registry& registry, std::FILE* out) : registry_(registry), out_(out), s_(new State) {}
Server::~Server() { delete s_; }

namespace {

json error(const json& id, int code, const std::string& message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

// A symbol as navigation sees it: which name space, its owner, its name.
struct Key {
    // None belongs to a default-made key. There is one Type space for models and enums because a
    // use such as "role: Role" does not tell which of the two it names.
    enum Space { None, Type, Value, Module, Action, Field } space = None;
    std::string owner, name;
};

// The owner keeps equal names apart: a value Active in enum Status and one in enum Plan get
// different keys. Types and modules have no owner.
Key keyOf(const Occurrence& o) {
    switch (o.kind) {
        case SymbolKind::Model:
        case SymbolKind::Enum: return {Key::Type, "", o.name};
        case SymbolKind::EnumValue: return {Key::Value, o.owner, o.name};
        case SymbolKind::Module: return {Key::Module, "", o.name};
        case SymbolKind::Action: return {Key::Action, o.owner, o.name};
        case SymbolKind::Field: return {Key::Field, o.owner, o.name};
    }
    return {};
}

bool matches(const Occurrence& o, const Key& k) {
    Key ok = keyOf(o);
    return ok.space == k.space && ok.name == k.name && ok.owner == k.owner;
}

// The end is included, so a cursor just behind the last letter still counts: a name at 10 to 14 is
// found from offset 10 up to 14. When two names touch, the earlier in the list wins.
const Occurrence* occurrenceAt(const Index& index, std::size_t offset) {
    for (const auto& o : index.occurrences)
        if (o.begin <= offset && offset <= o.end) return &o;
    return nullptr;
}

// Lets the lexer decide: the text must give one identifier and a single token after it. Comparing
// the value with the input refuses text the lexer would trim, such as " User". The three words at
// the end have a meaning of their own in type and model syntax.
bool validName(const std::string& name) {
    auto toks = lexer::Lexer(name).Tokenize();
    return toks.ok() && toks->size() == 2 && (*toks)[0].Type == lexer::TokenType::TokenIdent &&
           (*toks)[0].Value == name && name != "List" && name != "Map" && name != "extends";
}

}  // namespace

// Answers a malformed message with an error and passes the rest to dispatch, which relies on the
// message being an object with a string "method".
void Server::Handle(const std::string& body) {
    json msg;
    try {
        msg = json::parse(body);
    } catch (const json::exception& e) {
        // The id is null because none could be read from text that does not parse.
        WriteMessage(out_, error(nullptr, -32700, std::string("parse error: ") + e.what()));
        return;
    }
    if (!msg.is_object() || !msg.contains("method") || !msg["method"].is_string()) {
        if (msg.is_object() && msg.contains("id") && !msg.contains("method")) return;  // a response to us
        // The sender's id is echoed when there is one, so that the client can match the error to
        // its request.
        WriteMessage(out_, error(msg.is_object() && msg.contains("id") ? msg["id"] : json(nullptr), -32600,
                                 "invalid request: an object with a \"method\" string is expected"));
        return;
    }
    dispatch(msg);
}

void Server::dispatch(const json& msg) {
    const std::string method = msg["method"];
    // Absent params become an empty object, so handlers can use contains and at without a check of
    // their own.
    const json params = msg.contains("params") ? msg["params"] : json::object();
    // In JSON-RPC the presence of an id is what separates a request from a notification.
    const bool isRequest = msg.contains("id");
    try {
        if (!isRequest) {
            notification(method, params);
            return;
        }
        json result = request(method, params);
        // Only results made by fail carry this key; it never reaches the client as a result.
        if (result.is_object() && result.contains("__error")) {
            WriteMessage(out_, error(msg["id"], result["__error"]["code"], result["__error"]["message"]));
            return;
        }
        WriteMessage(out_, {{"jsonrpc", "2.0"}, {"id", msg["id"]}, {"result", result}});
    } catch (const std::exception& e) {
        // Handlers read required fields with at and typed conversions, which throw on a wrong
        // shape; this one place turns that into a reply. A notification that throws gets none,
        // because the protocol gives it no reply.
        if (isRequest)
            WriteMessage(out_, error(msg["id"], -32602, std::string("invalid params: ") + e.what()));
    }
}

namespace {

// fail is what a request handler returns to answer with an error: dispatch
// turns it into the JSON-RPC error response.
json fail(int code, const std::string& message) { return {{"__error", {{"code", code}, {"message", message}}}}; }

json capabilities() {
    // The legend must keep the order of kTokenTypes, since semanticTokens sends indexes into it.
    json legend = json::array();
    for (const char* t : kTokenTypes) legend.push_back(t);
    // A change value of 1 asks the client for the full text on each edit.
    return {
        {"textDocumentSync", {{"openClose", true}, {"change", 1}, {"save", {{"includeText", false}}}}},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"renameProvider", true},
        {"hoverProvider", true},
        {"completionProvider", {{"triggerCharacters", {":", "@", "(", "/", " "}}}},
        {"documentSymbolProvider", true},
        {"foldingRangeProvider", true},
        {"semanticTokensProvider", {{"legend", {{"tokenTypes", legend}, {"tokenModifiers", json::array()}}}, {"full", true}}},
        {"documentFormattingProvider", true},
        {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
    };
}

}  // namespace

namespace {

// initialize reads the project's configuration and the base of the
// breaking-change warnings, from the folder the client names.
template <class S>
json initialize(S& s, const json& params) {
    std::string root;
    // The root folder is taken from rootUri, then from the older rootPath, then from the working
    // directory.
    if (params.contains("rootUri") && params["rootUri"].is_string()) root = uriToPath(params["rootUri"]);
    if (root.empty() && params.contains("rootPath") && params["rootPath"].is_string()) root = params["rootPath"];
    if (root.empty()) {
        auto wd = fs::cwd();
        root = wd.ok() ? *wd : ".";
    }
    s.root = root;
    s.aliases = config::DefaultAliases();
    // The first configuration that can be read wins, and the other is not merged with it.
    for (const char* candidate : {"zarn.config.json", "zarn/zarn.config.json"}) {
        const std::string path = fs::join(root, candidate);
        auto raw = config::ReadRawConfig(path);
        if (!raw.ok() || !raw->has_value()) continue;
        const std::string dir = fs::dir(path);
        // Input is relative to the configuration's own folder, not to the root: "main.zarn" named
        // in zarn/zarn.config.json is zarn/main.zarn under the root.
        if (!(*raw)->Input.empty()) s.entry = fs::join(dir, (*raw)->Input);
        for (const auto& [k, v] : (*raw)->Aliases) s.aliases[k] = v;
        s.backend = (*raw)->Backend;
        s.frontend = (*raw)->Frontend;
        // The base of the breaking-change warnings may be named here too.
        if (auto text = fs::readRegularFile(path); text.ok()) {
            // With exceptions turned off, bad JSON gives a discarded value that is not an object,
            // so the lookup below is simply skipped.
            json cfg = json::parse(*text, nullptr, false);
            if (cfg.is_object() && cfg.contains("breakingAgainst") && cfg["breakingAgainst"].is_string())
                s.breakingAgainst = cfg["breakingAgainst"];
        }
        break;
    }
    if (params.contains("initializationOptions") && params["initializationOptions"].is_object()) {
        const json& o = params["initializationOptions"];
        // Read after the configuration, so the client's choice overrides the file's.
        if (o.contains("breakingAgainst") && o["breakingAgainst"].is_string()) s.breakingAgainst = o["breakingAgainst"];
    }
    if (!s.breakingAgainst.empty() && !s.entry.empty()) {
        // Declared outside the branch so that a checked-out snapshot is still alive when its entry
        // and aliases are used by the load further down.
        std::unique_ptr<breaking::Snapshot> snap;
        std::string baseEntry = s.breakingAgainst;
        const loader::AliasMap* baseAliases = &s.aliases;
        if (baseEntry.rfind("git:", 0) == 0) {
            // Cutting four characters leaves what follows "git:", so "git:main" asks for "main".
            auto got = breaking::CheckoutContract(s.entry, baseEntry.substr(4), &s.aliases, "");
            if (got.ok()) {
                snap = std::move(got).value();
                baseEntry = snap->Entry();
                baseAliases = snap->Aliases();
            } else {
                s.baseError = got.error().message();
                // An empty entry skips the load below; the server starts all the same, just
                // without a base.
                baseEntry.clear();
            }
        } else if (baseEntry[0] != '/') {
            // Unlike Input, a relative base path is taken from the root folder.
            baseEntry = fs::join(root, baseEntry);
        }
        if (!baseEntry.empty()) {
            auto loaded = loader::Parse(baseEntry, baseAliases);
            if (loaded.error.ok() && validator::Validate(loaded.contract).empty())
                s.base = std::move(loaded.contract);
            else
                s.baseError = "the base " + s.breakingAgainst + " does not load or validate";
        }
    }
    s.initialized = true;
    return {{"capabilities", capabilities()}, {"serverInfo", {{"name", "zarn"}}}};
    }

}  // namespace

namespace {

// Asked is a request about one open or project document, and what every
// such request needs: the document's index and line map. S is the server's
// state.
template <class S>
struct Asked {
    S& s;
    const std::string& method;
    const json& params;
    std::string uri, path;
    // The map is a view into this slot's text, so the slot has to keep that text until the request
    // is answered. The references above likewise last only for the request.
    const typename S::Indexed* here;
    LineMap map;
    std::size_t offsetOf(const json& pos) const {
    // A position without a line or a character throws here, and dispatch answers with "invalid
    // params".
    return map.offset(pos.at("line").get<std::int64_t>(), pos.at("character").get<std::int64_t>());
    }
};

// everywhere gives every occurrence of a key across the project's files.
template <class S>
std::vector<std::pair<std::string, Occurrence>> everywhere(S& s, const Key& key, bool declarations, bool uses) {
    // The two flags pick declarations, uses or both. Occurrences are copied out, so callers may
    // index further files while they go through the list. A file that cannot be read is passed
    // over.
    std::vector<std::pair<std::string, Occurrence>> out;
    for (const auto& file : s.projectFiles()) {
    const auto* ix = s.indexOf(file);
    if (!ix) continue;
    for (const auto& o : ix->index.occurrences)
        if (matches(o, key) && ((o.declaration && declarations) || (!o.declaration && uses)))
            out.push_back({file, o});
    }
    return out;
}

// Each occurrence needs the line map of its own file, which is often not the one the request was
// about.
template <class S>
json location(S& s, const std::string& file, const Occurrence& o) {
    const auto* ix = s.indexOf(file);
    LineMap m(ix ? std::string_view(ix->text) : std::string_view());
    return json{{"uri", pathToUri(file)}, {"range", range(m, o.begin, o.end)}};
}

// definitions answers textDocument/definition and textDocument/references.
template <class S>
json definitions(Asked<S>& q) {
    auto& s = q.s;
    const json& params = q.params;
    const std::string& method = q.method;
    const auto* here = q.here;
    const Occurrence* o = occurrenceAt(here->index, q.offsetOf(params.at("position")));
    // With no name under the cursor, a definition is null and references are an empty list.
    if (!o) return method == "textDocument/definition" ? json(nullptr) : json::array();
    const bool refs = method == "textDocument/references";
    // A definition request always wants declarations and, since refs is false, no uses. A
    // references request includes the declarations unless the client sets includeDeclaration to
    // false.
    bool withDecl = !refs || params.value("/context/includeDeclaration"_json_pointer, true);
    json out = json::array();
    for (const auto& [file, occ] : everywhere(s, keyOf(*o), withDecl, refs)) out.push_back(location(s, file, occ));
    return out;
}

// rename renames a model, an enum, an enum value or a module everywhere.
template <class S>
json rename(Asked<S>& q) {
    auto& s = q.s;
    const json& params = q.params;
    const auto* here = q.here;
    const Occurrence* o = occurrenceAt(here->index, q.offsetOf(params.at("position")));
    const std::string newName = params.at("newName");
    if (!o || o->kind == SymbolKind::Action || o->kind == SymbolKind::Field)
        return fail(-32803, "only a model, an enum, an enum value or a module can be renamed");
    Key key = keyOf(*o);
    if (!validName(newName)) return fail(-32803, "\"" + newName + "\" is not a valid name");
    // A name that is used but declared nowhere, such as a misspelled type, is refused.
    if (everywhere(s, key, true, false).empty()) return fail(-32803, "\"" + o->name + "\" is not declared");
    // The clash is looked for in the same space and under the same owner: a model cannot take an
    // enum's name, while an enum value may take a name used in another enum. Keeping the old name
    // is let through, as it would otherwise clash with itself.
    Key taken = key;
    taken.name = newName;
    if (newName != o->name && !everywhere(s, taken, true, false).empty())
        return fail(-32803, "\"" + newName + "\" is already taken");
    json changes = json::object();
    for (const auto& [file, occ] : everywhere(s, key, true, true)) {
        const auto* ix = s.indexOf(file);
        LineMap m(ix->text);
        // The first push turns the new null entry into an array, so the edits gather by file. All
        // ranges refer to the text before the rename, as the protocol expects.
        changes[pathToUri(file)].push_back({{"range", range(m, occ.begin, occ.end)}, {"newText", newName}});
    }
    return {{"changes", changes}};
}

// hover shows a declaration, its description and, for a model, its fields.
template <class S>
json hover(Asked<S>& q) {
    auto& s = q.s;
    const json& params = q.params;
    const auto* here = q.here;
    const LineMap& map = q.map;
    const Occurrence* o = occurrenceAt(here->index, q.offsetOf(params.at("position")));
    if (!o) return nullptr;
    std::string md;
    Key key = keyOf(*o);
    if (key.space == Key::Type) {
        // The occurrence does not say whether a type is a model or an enum, so the contract is
        // asked for one and then the other.
        if (const ast::Model* m = s.modelNamed(key.name)) {
            md = "```zarn\nmodel " + m->Name + (m->Extends.empty() ? "" : " extends " + m->Extends) + "\n```\n";
            if (!m->Description.empty()) md += m->Description + "\n\n";
            // Its fields, inherited ones first, each from its model.
            std::vector<const ast::Model*> chain;
            // Walks from the model up through its parents and ends at a root or an unknown parent.
            // The limit of 64 ends the walk when models extend each other in a circle, which a
            // contract that failed validation may contain.
            for (const ast::Model* at = m; at && chain.size() < 64; at = s.modelNamed(at->Extends)) {
                chain.push_back(at);
                if (at->Extends.empty()) break;
            }
            // The chain runs from child to root, so reading it backwards puts the inherited fields
            // first.
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                for (const auto& f : (*it)->Fields) {
                    std::string type = f.IsMap ? "Map<string, " + f.MapValueType + ">" : f.Type;
                    if (f.IsArray) type += "[]";
                    // An optional inherited field with a default reads: `role?: Role` = `user`
                    // (from Base).
                    md += "- `" + f.Name + (f.Optional ? "?" : "") + ": " + type + "`" +
                          (f.Default.empty() ? "" : " = `" + f.Default + "`") +
                          (*it != m ? " (from " + (*it)->Name + ")" : "") + "\n";
                }
        } else if (const ast::Enum* e = s.enumNamed(key.name)) {
            md = "```zarn\nenum " + e->Name + "\n```\n";
            if (!e->Description.empty()) md += e->Description + "\n\n";
            for (const auto& v : e->Values) md += "- `" + v + "`\n";
        }
    } else if (key.space == Key::Value) {
        // The key already holds the enum's name, so the contract is not needed here.
        md = "```zarn\n" + key.owner + "." + key.name + "\n```\nA value of enum `" + key.owner + "`";
    } else if (key.space == Key::Module) {
        for (const auto& mod : s.contract.Modules) {
            if (mod.Name != key.name) continue;
            md = "```zarn\nmodule " + mod.Name + "\n```\n";
            if (!mod.Description.empty()) md += mod.Description + "\n\n";
            for (const auto& a : mod.Actions)
                md += "- `" + a.Name + "`: " + a.Method + " " + mod.Prefix + a.Path + "\n";
        }
    } else if (key.space == Key::Action) {
        for (const auto& mod : s.contract.Modules)
            for (const auto& a : mod.Actions)
                if (mod.Name == key.owner && a.Name == key.name)
                    md = "```zarn\naction " + a.Name + "\n```\n" + a.Method + " " + mod.Prefix + a.Path +
                         (a.Description.empty() ? "" : "\n\n" + a.Description);
    }
    // Empty text means the index knows the name but the last loaded contract does not; the client
    // then shows no hover.
    if (md.empty()) return nullptr;
    return {{"contents", {{"kind", "markdown"}, {"value", md}}}, {"range", range(map, o->begin, o->end)}};
}

// completion offers what fits where the cursor is.
template <class S>
json completion(Asked<S>& q) {
    auto& s = q.s;
    const json& params = q.params;
    const std::string& path = q.path;
    const auto* here = q.here;
    const LineMap& map = q.map;
    const std::size_t at = q.offsetOf(params.at("position"));
    const auto pos = map.at(at);
    // Only the part of the line left of the cursor decides what is offered.
    std::string before(map.lineText(pos.line).substr(0, at - map.offset(pos.line, 0)));
    json items = json::array();
    auto item = [&](const std::string& label, int kind, const std::string& detail = "") {
        json it = {{"label", label}, {"kind", kind}};
        if (!detail.empty()) it["detail"] = detail;
        items.push_back(it);
    };
    // These are the protocol's CompletionItemKind numbers, which choose the icon in the editor.
    constexpr int kKeyword = 14, kClass = 7, kEnumK = 13, kEnumMember = 20, kFile = 17, kProperty = 10;
    // The names come from the last contract that loaded, so they are on offer even while the
    // current line does not parse.
    auto types = [&](bool scalars) {
        if (scalars)
            for (const char* t : {"string", "int", "float", "bool", "date", "datetime", "uuid"}) item(t, kKeyword);
        for (const auto& m : s.contract.Models) item(m.Name, kClass, "model");
        for (const auto& e : s.contract.Enums) item(e.Name, kEnumK, "enum");
    };
    // On a blank line the search gives npos; capping it at the size yields an empty string where
    // substr would throw.
    std::string trimmed = before.substr(std::min(before.find_first_not_of(" \t"), before.size()));
    // The innermost block around the cursor.
    const Block* inside = nullptr;
    // Counting from nameEnd means a cursor still on the keyword or the name is outside the block.
    // Of nested blocks the later start wins: with a module at 0 to 200 and an action at 50 to 90,
    // offset 70 is in the action.
    for (const auto& b : here->index.blocks)
        if (b.nameEnd <= at && at < b.end && (!inside || b.begin >= inside->begin)) inside = &b;
    // The line's own text is tested before the block around it, so an import or an open
    // "@default(" takes precedence.
    if (trimmed.rfind("import", 0) == 0) {
        for (const auto& [alias, folder] : s.aliases) {
            std::string dir = s.entry.empty() ? fs::dir(path) : fs::join(fs::dir(s.entry), folder);
            item("@" + alias + "/", kFile, folder);
            // The last five characters, ".zarn", are cut off, so user.zarn under the alias models
            // is offered as "@models/user". A folder that cannot be listed still leaves the bare
            // alias on offer.
            if (auto list = fs::listDir(dir); list.ok())
                for (const auto& e : *list)
                    if (!e.isDir && fs::ext(e.name) == ".zarn")
                        item("@" + alias + "/" + e.name.substr(0, e.name.size() - 5), kFile);
        }
        // Neighbouring files are offered as quoted relative paths, without the document itself,
        // which should not import itself.
        if (auto list = fs::listDir(fs::dir(path)); list.ok())
            for (const auto& e : *list)
                if (!e.isDir && fs::ext(e.name) == ".zarn" && fs::join(fs::dir(path), e.name) != path)
                    item("\"./" + e.name + "\"", kFile);
    } else if (auto d = before.rfind("@default("); d != std::string::npos) {
        // The field's type names the enum whose values fit.
        std::string decl = before.substr(0, d);
        auto colon = decl.find(':');
        std::string type;
        if (colon != std::string::npos) {
            // Collects the first name after the colon. "role: Role " gives Role; in "tags:
            // List<Role> " the "<" clears List, and the ">" then ends the scan at Role.
            for (std::size_t i = colon + 1; i < decl.size(); ++i) {
                auto c = static_cast<unsigned char>(decl[i]);
                if (isIdentByte(c)) type.push_back(static_cast<char>(c));
                else if (!type.empty() && type != "List" && type != "Map") break;
                else if (c == '<' || c == ',') type.clear();
            }
        }
        // A type that is not a known enum offers nothing.
        if (const ast::Enum* e = s.enumNamed(type))
            for (const auto& v : e->Values) item(v, kEnumMember, e->Name);
    } else if (!inside) {
        for (const char* k : {"model", "enum", "module", "import"}) item(k, kKeyword);
    } else if (inside->kind == SymbolKind::Action) {
        // Without a colon left of the cursor a property name is being typed; with one, the word
        // before it decides which values fit.
        auto colon = trimmed.find(':');
        if (colon == std::string::npos) {
            for (const char* k : {"description", "method", "path", "input", "output", "query", "middleware"})
                item(std::string(k) + ":", kProperty);
        } else {
            std::string k = trimmed.substr(0, colon);
            if (k == "method")
                for (const char* m : {"GET", "POST", "PUT", "DELETE", "PATCH"}) item(m, kKeyword);
            else if (k == "input" || k == "query")
                for (const auto& m : s.contract.Models) item(m.Name, kClass, "model");
            else if (k == "output")
                types(true);
        }
    } else if (inside->kind == SymbolKind::Model) {
        // Before the colon a field's name is the writer's own choice, so only the description
        // property can be suggested.
        if (trimmed.find(':') != std::string::npos) {
            types(true);
            item("List<", kKeyword);
            item("Map<string, ", kKeyword);
        } else {
            item("description:", kProperty);
        }
    } else if (inside->kind == SymbolKind::Module) {
        // Reached only outside the module's actions, because the innermost block was chosen.
        // Inside an enum no branch applies and the list stays empty.
        for (const char* k : {"description:", "prefix:", "action"}) item(k, kProperty);
    }
    return {{"isIncomplete", false}, {"items", items}};
}

// documentSymbols is the outline of the document.
template <class S>
json documentSymbols(Asked<S>& q) {
    const auto* here = q.here;
    const LineMap& map = q.map;
    json out = json::array();
    auto symbol = [&](const std::string& name, int kind, std::size_t b, std::size_t e, std::size_t nb,
                      std::size_t ne) {
        // The protocol does not allow an empty symbol name, so a declaration still without one is
        // shown as "?".
        return json{{"name", name.empty() ? "?" : name},
                    {"kind", kind},
                    {"range", range(map, b, e)},
                    {"selectionRange", range(map, nb, ne)},
                    {"children", json::array()}};
    };
    for (const auto& b : here->index.blocks) {
        // Nested blocks are added through their parent's children below; listing them here too
        // would show them twice.
        if (!b.topLevel) continue;
        int kind = b.kind == SymbolKind::Model ? 23 : b.kind == SymbolKind::Enum ? 10 : 2;  // struct, enum, module
        json sym = symbol(b.name, kind, b.begin, b.end, b.nameBegin, b.nameEnd);
        // Members are matched by lying inside the block's byte range, not by owner name, so two
        // declarations of the same name each keep their own members. The kinds 8, 22 and 6 are the
        // protocol's field, enum member and method.
        for (const auto& o : here->index.occurrences) {
            if (!o.declaration || o.begin < b.begin || o.end > b.end) continue;
            if (o.kind == SymbolKind::Field && b.kind == SymbolKind::Model)
                sym["children"].push_back(symbol(o.name, 8, o.begin, o.end, o.begin, o.end));
            if (o.kind == SymbolKind::EnumValue && b.kind == SymbolKind::Enum)
                sym["children"].push_back(symbol(o.name, 22, o.begin, o.end, o.begin, o.end));
        }
        for (std::size_t c : b.children) {
            const Block& a = here->index.blocks[c];
            sym["children"].push_back(symbol(a.name, 6, a.begin, a.end, a.nameBegin, a.nameEnd));
        }
        out.push_back(sym);
    }
    return out;
}

// foldingRanges are the blocks, comment runs and imports.
template <class S>
json foldingRanges(Asked<S>& q) {
    const auto* here = q.here;
    const LineMap& map = q.map;
    json out = json::array();
    auto fold = [&](std::size_t b, std::size_t e, const char* kind) {
        auto sl = map.at(b).line, el = map.at(e).line;
        // A range on one line has nothing to fold.
        if (el <= sl) return;
        json r = {{"startLine", sl}, {"endLine", el}};
        if (kind) r["kind"] = kind;
        out.push_back(r);
    };
    // The end lies one past the "}", so the step back lands on the brace itself. The test for 0
    // keeps the subtraction from wrapping around.
    for (const auto& b : here->index.blocks) fold(b.begin, b.end == 0 ? b.begin : b.end - 1, nullptr);
    for (const auto& [b, e] : here->index.commentRuns) fold(b, e, "comment");
    // A single import is not folded; several fold as one range from the first to the last.
    if (here->index.imports.size() > 1) fold(here->index.imports.front().begin, here->index.imports.back().end, "imports");
    return out;
}

// semanticTokens colours the document.
template <class S>
json semanticTokens(Asked<S>& q) {
    auto& s = q.s;
    const auto* here = q.here;
    const LineMap& map = q.map;
    json data = json::array();
    std::int64_t lastLine = 0, lastChar = 0;
    for (const auto& c : here->index.colored) {
        auto b = map.at(c.begin), e = map.at(c.end);
        // Tokens that are empty or span lines are left out. The last position is not moved for
        // them, so the distances after them stay right.
        if (e.line != b.line || e.character <= b.character) continue;
        int type = c.type;
        // The tokens alone cannot tell an enum from a model, so a type the contract knows as an
        // enum is switched from index 1, "type", to index 2, "enum".
        if (type == 1 && s.enumNamed(here->text.substr(c.begin, c.end - c.begin))) type = 2;
        data.push_back(b.line - lastLine);
        data.push_back(b.line == lastLine ? b.character - lastChar : b.character);
        data.push_back(e.character - b.character);
        data.push_back(type);
        // The fifth number is the modifier set, always 0 because the legend declares none.
        data.push_back(0);
        lastLine = b.line;
        lastChar = b.character;
    }
    return {{"data", data}};
}

// formatting is what zarn fmt prints.
template <class S>
json formatting(Asked<S>& q) {
    const auto* here = q.here;
    const LineMap& map = q.map;
    auto f = format::Format(here->text);
    // Text that cannot be formatted, or that already has the right form, gives no edits, which
    // leaves the document as it is.
    if (!f.ok || f.text == here->text) return json::array();
    // One edit replaces the whole document.
    return json::array({{{"range", range(map, 0, here->text.size())}, {"newText", f.text}}});
}

// codeActions apply the "did you mean" suggestions.
template <class S>
json codeActions(Asked<S>& q) {
    const json& params = q.params;
    const std::string& uri = q.uri;
    json out = json::array();
    // The client sends back the diagnostics at the cursor, with the data that analyse attached, so
    // nothing has to be worked out again here.
    const json& diags = params.at("context").at("diagnostics");
    for (const auto& d : diags) {
        // Diagnostics from other tools, or those with no suggestion attached, are passed over.
        if (!d.contains("data") || !d["data"].is_object() || !d["data"].contains("suggestion")) continue;
        const std::string suggestion = d["data"]["suggestion"];
        // The edit goes under the URI exactly as the client wrote it, and replaces the
        // diagnostic's range, which analyse set to the bare name.
        json edit = {{"changes", {{uri, json::array({{{"range", d["range"]}, {"newText", suggestion}}})}}}};
        out.push_back({{"title", "Change to \"" + suggestion + "\""},
                       {"kind", "quickfix"},
                       {"diagnostics", json::array({d})},
                       {"isPreferred", true},
                       {"edit", edit}});
    }
    return out;
}

}  // namespace

json Server::request(const std::string& method, const json& params) {
    State& s = *s_;
    if (method == "initialize") return initialize(s, params);
    if (method == "shutdown") {
        // Only a flag is set; the loop in Serve goes on until the exit notification arrives.
        shutdown_ = true;
        return nullptr;
    }

    // Everything else is about a document.
    using Handler = json (*)(Asked<State>&);
    // definitions stands for two methods and tells them apart by q.method.
    static const std::pair<std::string_view, Handler> kDocumentMethods[] = {
        {"textDocument/definition", definitions<State>},
        {"textDocument/references", definitions<State>},
        {"textDocument/rename", rename<State>},
        {"textDocument/hover", hover<State>},
        {"textDocument/completion", completion<State>},
        {"textDocument/documentSymbol", documentSymbols<State>},
        {"textDocument/foldingRange", foldingRanges<State>},
        {"textDocument/semanticTokens/full", semanticTokens<State>},
        {"textDocument/formatting", formatting<State>},
        {"textDocument/codeAction", codeActions<State>},
    };
    const auto* entry = std::find_if(std::begin(kDocumentMethods), std::end(kDocumentMethods),
                                     [&](const auto& m) { return m.first == method; });
    // An unknown method is refused before the params are looked at, so it is not reported as a
    // matter of bad params.
    if (entry == std::end(kDocumentMethods)) return fail(-32601, "method not found: " + method);
    const std::string uri = params.at("textDocument").at("uri");
    const std::string path = uriToPath(uri);
    const State::Indexed* here = s.indexOf(path);
    // The file is neither open nor readable. Formatting and code actions answer with an empty
    // list, the others with null.
    if (!here) return method == "textDocument/formatting" || method == "textDocument/codeAction" ? json::array() : json(nullptr);
    Asked<State> q{s, method, params, uri, path, here, LineMap(here->text)};
    return entry->second(q);
}

void Server::notification(const std::string& method, const json& params) {
    State& s = *s_;
    if (method == "exit") {
        // Serve checks this after each message, so no further one is read.
        done_ = true;
        return;
    }
    if (method == "textDocument/didOpen") {
        const json& doc = params.at("textDocument");
        const std::string path = uriToPath(doc.at("uri"));
        s.docs[path] = {doc.at("text"), doc.value("version", 0)};
        s.overlay[path] = doc.at("text");
        s.touched = path;
        analyse();
        return;
    }
    if (method == "textDocument/didChange") {
        const std::string path = uriToPath(params.at("textDocument").at("uri"));
        auto it = s.docs.find(path);
        // Changes to a document that was never opened are ignored, as there is no text to apply
        // them to.
        if (it == s.docs.end()) return;
        // The changes apply in order, each range referring to the text the one before it left,
        // which is why the line map is made anew for each.
        for (const auto& change : params.at("contentChanges")) {
            if (change.contains("range")) {
                // An incremental change, for clients that send one anyway.
                LineMap map(it->second.text);
                const json& r = change["range"];
                std::size_t b = map.offset(r["start"]["line"], r["start"]["character"]);
                std::size_t e = map.offset(r["end"]["line"], r["end"]["character"]);
                // A reversed range would make e - b wrap around to a huge length.
                if (e < b) std::swap(b, e);
                it->second.text.replace(b, e - b, change.at("text").get<std::string>());
            } else {
                it->second.text = change.at("text");
            }
        }
        it->second.version = params.at("textDocument").value("version", it->second.version);
        // The overlay is updated after the whole batch, so the analysis sees only the final text.
        s.overlay[path] = it->second.text;
        s.touched = path;
        analyse();
        return;
    }
    if (method == "textDocument/didClose") {
        const std::string path = uriToPath(params.at("textDocument").at("uri"));
        // From here on the file is read from disk again. The analysis that follows also withdraws
        // its diagnostics if the project does not reach it.
        s.docs.erase(path);
        s.overlay.erase(path);
        s.indexes.erase(path);
        analyse();
        return;
    }
    if (method == "textDocument/didSave" || method == "workspace/didChangeWatchedFiles") {
        // The indexes are made again on demand. The overlay stays, so unsaved text in other open
        // documents still counts.
        s.indexes.clear();
        analyse();
        return;
    }
    // initialized, $/cancelRequest (every request is answered at once),
    // $/setTrace and the rest need nothing.
}

// Gathers all diagnostics by file first and sends them at the end, so that a file reached in
// several ways gets one list. The contract and the file list used by requests are replaced along
// the way.
void Server::analyse() {
    State& s = *s_;
    std::map<std::string, json> byFile;  // path -> diagnostics
    // Calling this without adding anything still enters an empty list for the file, which is what
    // later clears its old diagnostics in the editor.
    auto publishTo = [&](const std::string& file) -> json& {
        auto& d = byFile[file];
        if (d.is_null()) d = json::array();
        return d;
    };
    // toLsp places a diagnostic: at its column when it has one, else on the
    // name its message quotes, else on the line's text.
    auto add = [&](const validator::Diagnostic& d, int severity) {
        std::string file = d.File.empty() ? s.entry : d.File;
        const std::string* text = s.textOf(file);
        std::string_view t = text ? std::string_view(*text) : std::string_view();
        LineMap map(t);
        // Diagnostics count lines from 1; a line of 0 is placed on the first.
        std::int64_t line = std::max<std::int64_t>(d.Line - 1, 0);
        std::string_view lt = map.lineText(line);
        std::size_t lineStart = map.offset(line, 0);
        // The starting range runs from the first character that is not a blank to the end of the
        // line; on a blank line it is empty.
        std::size_t b = lineStart + std::min(lt.find_first_not_of(" \t"), lt.size());
        std::size_t e = lineStart + lt.size();
        bool onName = false;
        if (d.Column > 0) {
            std::size_t i = lineStart;
            // Columns count characters from 1, so the bytes that continue a UTF-8 character are
            // stepped over. In "é: X" column 4 leads to byte 4, since "é" takes two bytes.
            for (std::int64_t c = 1; c < d.Column && i < lineStart + lt.size(); ++c) {
                ++i;
                while (i < t.size() && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) ++i;
            }
            b = i;
            e = i;
            while (e < t.size() && isIdentByte(static_cast<unsigned char>(t[e]))) ++e;
            // On a symbol the range would be empty, so it is widened by one byte to have something
            // to underline.
            if (e == b && e < lineStart + lt.size()) ++e;
        } else {
            // The name a fix replaces: a default value as the message
            // writes it, else the names it quotes, the last first.
            std::vector<std::string> names = quotedNames(d.Message);
            // The nine characters of "@default(" are skipped: "@default(admn)" gives admn. Being
            // added last, it is the first one tried in the loop below.
            if (auto at = d.Message.find("@default("); at != std::string::npos) {
                auto close = d.Message.find(')', at);
                if (close != std::string::npos) names.push_back(d.Message.substr(at + 9, close - at - 9));
            }
            for (auto it = names.rbegin(); it != names.rend() && !onName; ++it) {
                if (it->empty()) continue;
                // Only whole words count: looking for id in "userid: id" passes over byte 4 and
                // stops at byte 8.
                for (std::size_t at = lt.find(*it); at != std::string_view::npos; at = lt.find(*it, at + 1)) {
                    bool left = at == 0 || !isIdentByte(static_cast<unsigned char>(lt[at - 1]));
                    bool right = at + it->size() >= lt.size() ||
                                 !isIdentByte(static_cast<unsigned char>(lt[at + it->size()]));
                    if (left && right) {
                        b = lineStart + at;
                        e = b + it->size();
                        onName = true;
                        break;
                    }
                }
            }
        }
        json diag = {{"range", range(map, b, e)},
                     {"severity", severity},
                     {"source", "zarn"},
                     {"message", d.Suggestion.empty() ? d.Message : d.Message + " (did you mean \"" + d.Suggestion + "\"?)"}};
        // The suggestion is attached only when the range covers exactly a name from the message,
        // because codeActions overwrites that range with it.
        if (!d.Suggestion.empty() && onName) diag["data"] = {{"suggestion", d.Suggestion}};
        publishTo(file).push_back(diag);
    };

    std::vector<std::string> entries;
    // Without a configured entry, each open document is loaded as an entry of its own.
    if (!s.entry.empty())
        entries.push_back(s.entry);
    else
        for (const auto& [path, doc] : s.docs) entries.push_back(path);
    std::vector<std::string> files;
    // Lets the loader see the editor's texts, and hands it the cache that is kept from one
    // analysis to the next.
    loader::Sources sources{&s.overlay, &s.cache};
    for (const auto& entry : entries) {
        auto loaded = loader::Parse(entry, &s.aliases, &sources);
        // Collected before the error check, so that files reached by a failed load still count as
        // the project's.
        for (const auto& f : loaded.files)
            if (std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
        if (!loaded.error.ok()) {
            // A syntax error brings its own place; other load errors are shown on the entry's
            // first line.
            if (loaded.syntax) {
                add(*loaded.syntax, 1);
            } else {
                validator::Diagnostic d{entry, 1, loaded.error.error().message(), ""};
                add(d, 1);
            }
            continue;
        }
        auto errors = validator::Validate(loaded.contract);
        // The target checks run on a valid contract, as generate runs them.
        if (errors.empty() && !s.backend.empty())
            if (auto b = registry_.Backend(s.backend); b.ok()) errors = (*b)->Check(loaded.contract);
        // The contract is validated again because errors may by now hold the backend's findings,
        // which should not keep the frontend's checks from running.
        if (!s.frontend.empty() && s.frontend != "none" && validator::Validate(loaded.contract).empty())
            if (auto f = registry_.Frontend(s.frontend); f.ok() && *f != nullptr)
                for (auto& d : (*f)->Check(loaded.contract)) errors.push_back(std::move(d));
        for (const auto& d : errors) add(d, 1);
        // The comparison waits until the contract has no errors, and its findings are sent as
        // warnings, severity 2.
        if (errors.empty() && s.base) {
            for (const auto& c : breaking::Compare(*s.base, loaded.contract)) {
                if (c.Level != breaking::Severity::Breaking) continue;
                validator::Diagnostic d{c.Where.File, c.Where.Line,
                                        "breaking against " + s.breakingAgainst + ": " + c.Message(), ""};
                if (c.Where.Older) {
                    // What went is shown on the declaration that held it
                    // (the model of a removed field), else on the entry.
                    d.File = entry;
                    // The place belongs to the older contract, whose lines do not fit the current
                    // files. The first name quoted in the subject is looked up among the current
                    // models, enums and modules; without a match the entry's first line stays.
                    d.Line = 1;
                    auto names = quotedNames(c.Subject);
                    const std::string owner = names.empty() ? "" : names.front();
                    for (const auto& m : loaded.contract.Models)
                        if (m.Name == owner) d.File = m.SourceFile, d.Line = m.Line;
                    for (const auto& e : loaded.contract.Enums)
                        if (e.Name == owner) d.File = e.SourceFile, d.Line = e.Line;
                    for (const auto& m : loaded.contract.Modules)
                        if (m.Name == owner) d.File = m.SourceFile, d.Line = m.Line;
                }
                add(d, 2);
            }
        }
        // The move empties loaded.contract, so it comes after all the checks. With several entries
        // the last one that loads is kept.
        s.contract = std::move(loaded.contract);
    }
    // An open file the project does not reach is still checked on its own.
    for (const auto& [path, doc] : s.docs) {
        // Files the loads reached were checked above. The rest are only lexed and parsed, so just
        // syntax errors are found in them.
        if (std::find(files.begin(), files.end(), path) != files.end()) continue;
        lexer::Lexer lex(doc.text);
        lexer::Tokens toks;
        std::optional<lexer::SyntaxError> err;
        if (!lex.Tokenize(toks).ok()) {
            err = lex.Failure();
        } else {
            // The parser works on toks through a pointer, so toks has to outlive it.
            parser::Parser p(&toks);
            if (!p.Parse().ok()) err = p.Failure();
        }
        if (err) {
            LineMap m(doc.text);
            // Turns the error's byte offset into a column counted in characters from 1, the form
            // that add turns back into bytes.
            auto pos = m.at(err->Offset);
            std::int64_t col = 1;
            for (std::size_t i = m.offset(pos.line, 0); i < err->Offset; ++i)
                if ((static_cast<unsigned char>(doc.text[i]) & 0xC0) != 0x80) ++col;
            add({path, err->Line, err->Message, "", col}, 1);
        }
        publishTo(path);
    }
    s.files = files;
    // Only what changed is sent: a file whose diagnostics went away gets an
    // empty list, one whose diagnostics stay the same gets nothing.
    for (const auto& [file, diags] : s.published) publishTo(file);
    if (!s.touched.empty()) publishTo(s.touched);
    for (auto& [file, diags] : byFile) {
        auto last = s.published.find(file);
        // A file with no earlier list counts as unchanged when its new list is empty too.
        const bool same = last != s.published.end() ? last->second == diags : diags.empty();
        const bool open = s.docs.count(file) > 0;
        // The document just opened or changed gets its list even when it is the same, so the
        // client has an answer for the new version.
        if (same && !(open && file == s.touched)) continue;
        if (diags.empty())
            s.published.erase(file);
        else
            s.published[file] = diags;
        json params = {{"uri", pathToUri(file)}, {"diagnostics", diags}};
        // The version lets the client tell which state of the text the diagnostics belong to;
        // files that are not open have none.
        if (auto it = s.docs.find(file); it != s.docs.end()) params["version"] = it->second.version;
        WriteMessage(out_, {{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"}, {"params", params}});
    }
    // Cleared so that a later save or close does not send this document's list again for no
    // reason.
    s.touched.clear();
}

// Handles messages in turn until the exit notification. Input that ends without one gives exit
// code 1.
int Serve(const emitter::Registry& registry) {
    Server server(registry, stdout);
    std::string body;
    while (!server.Done() && ReadMessage(stdin, body)) server.Handle(body);
    return server.Done() ? server.ExitCode() : 1;
}

}  // namespace zarn::lsp
