/*
 * Turns zarn.config.json, the command-line flags and built-in defaults into one resolved
 * configuration. FindConfig tries the candidate places through ReadRawConfig, and ParseRawConfig
 * checks the types and fills a RawConfig. BuildResolved then lays flags over the file's values,
 * fills the gaps with defaults and makes the paths absolute against one base folder. The first
 * problem met ends the work and is returned as an error, so a partly filled record does not reach
 * the caller.
 */
#include "config/config.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/fsutil.h"
#include "support/goquote.h"

namespace zarn::config {
namespace {

// Tried in this order relative to the current folder, and the first one present wins; the two are
// not merged.
const char* kCandidates[] = {"zarn.config.json", "zarn/zarn.config.json"};

// Names the type found for error messages. Whole numbers and fractions are both "number", and
// whatever passes the other tests is called "null".
const char* typeName(const nlohmann::json& v) {
    if (v.is_string()) return "string";
    if (v.is_number()) return "number";
    if (v.is_boolean()) return "bool";
    if (v.is_array()) return "array";
    if (v.is_object()) return "object";
    return "null";
}

// readText sets out from a JSON string; null leaves it empty.
Status readText(const nlohmann::json& obj, const char* key, std::string& out) {
    auto it = obj.find(key);
    // An absent key leaves out as it was, so a caller's preset value survives, and null is treated
    // the same way.
    if (it == obj.end() || it->is_null()) return ok();
    if (!it->is_string()) return errorf("{}: expected a string, got {}", quote(key), typeName(*it));
    out = it->get<std::string>();
    // The system cuts a path at a NUL byte: "app.zarn\u0000x" would quietly
    // name another file than the one written.
    if (out.find('\0') != std::string::npos) return errorf("{}: holds a NUL character", quote(key));
    return ok();
}

// resolvePath keeps an absolute path as given and puts a relative one
// beneath the base folder.
std::string resolvePath(const std::string& base, const std::string& path) {
    if (!path.empty() && path[0] == '/') return fs::clean(path);
    return fs::join(base, path);
}

// readOpenAPI reads the "openapi" object: "title", "version" and
// "description" texts, "servers" (objects with a "url" and an optional
// "description") and "security" (middleware name -> security scheme).
Status readOpenAPI(const nlohmann::json& doc, OpenAPIConfig& out) {
    // Writes into out while it checks, so after an error out may hold some of the values;
    // ParseRawConfig then returns the error instead of its record.
    auto it = doc.find("openapi");
    if (it == doc.end() || it->is_null()) return ok();
    if (!it->is_object()) return errorf("\"openapi\": expected an object, got {}", typeName(*it));
    const nlohmann::json& o = *it;
    for (auto [key, into] : {std::pair{"title", &out.Title}, std::pair{"version", &out.Version},
                             std::pair{"description", &out.Description}}) {
        if (auto err = readText(o, key, *into); !err.ok()) return wrap(err.error(), "\"openapi\"");
    }
    if (auto s = o.find("servers"); s != o.end() && !s->is_null()) {
        if (!s->is_array()) return errorf("\"openapi\": \"servers\": expected an array, got {}", typeName(*s));
        for (std::size_t i = 0; i < s->size(); ++i) {
            const auto& entry = (*s)[i];
            const std::string where = fmt::format("\"openapi\": \"servers\"[{}]", i);
            if (!entry.is_object()) return errorf("{}: expected an object, got {}", where, typeName(entry));
            OpenAPIConfig::Server server;
            if (auto err = readText(entry, "url", server.Url); !err.ok()) return wrap(err.error(), "{}", where);
            // An absent, null or empty "url" all end up here, because readText leaves the fresh
            // string empty in the first two cases.
            if (server.Url.empty()) return errorf("{}: \"url\" is missing", where);
            if (auto err = readText(entry, "description", server.Description); !err.ok())
                return wrap(err.error(), "{}", where);
            out.Servers.push_back(std::move(server));
        }
    }
    // Absent or null keeps the default path from OpenAPIConfig, false turns serving off, and a
    // string replaces the path. true is refused with "expected a path or false, got bool".
    if (auto s = o.find("serve"); s != o.end() && !s->is_null()) {
        if (s->is_boolean() && !s->get<bool>()) {
            out.Serve.clear();
        } else {
            if (!s->is_string())
                return errorf("\"openapi\": \"serve\": expected a path or false, got {}", typeName(*s));
            out.Serve = s->get<std::string>();
            // The path must be literal, so characters with a meaning in URLs or route patterns are
            // refused along with blanks: "/docs/api.json" passes, "/docs/{id}" and "docs" do not.
            if (out.Serve.empty() || out.Serve[0] != '/' || out.Serve.find_first_of("?#:{}*%<> \t\n\\") != std::string::npos)
                return errorf("\"openapi\": \"serve\": {} is not a plain path beginning with \"/\"", quote(out.Serve));
        }
    }
    if (auto s = o.find("security"); s != o.end() && !s->is_null()) {
        if (!s->is_object()) return errorf("\"openapi\": \"security\": expected an object, got {}", typeName(*s));
        for (const auto& [name, scheme] : s->items()) {
            const std::string where = fmt::format("\"openapi\": \"security\": {}", quote(name));
            if (!scheme.is_object()) return errorf("{}: expected an object, got {}", where, typeName(scheme));
            auto type = scheme.find("type");
            if (type == scheme.end() || !type->is_string())
                return errorf("{}: \"type\" must be apiKey, http, oauth2 or openIdConnect", where);
            const std::string t = type->get<std::string>();
            // A member that is missing or not a string reads as "", so "in": 5 gets the same
            // message as no "in" at all.
            auto textOf = [&](const char* key) {
                auto v = scheme.find(key);
                return v != scheme.end() && v->is_string() ? v->get<std::string>() : std::string();
            };
            if (t == "apiKey") {
                const std::string in = textOf("in");
                if (in != "header" && in != "query" && in != "cookie")
                    return errorf("{}: an apiKey scheme needs \"in\": header, query or cookie", where);
                if (textOf("name").empty()) return errorf("{}: an apiKey scheme needs a \"name\"", where);
            } else if (t == "http") {
                // Only apiKey and http have members checked here. An oauth2 or openIdConnect
                // scheme passes on its type alone, and its object is stored with whatever else it
                // holds.
                if (textOf("scheme").empty()) return errorf("{}: an http scheme needs a \"scheme\"", where);
            } else if (t != "oauth2" && t != "openIdConnect") {
                return errorf("{}: \"type\" must be apiKey, http, oauth2 or openIdConnect, got {}", where, quote(t));
            }
            // nlohmann's objects keep their keys sorted, as the document does.
            out.Security[name] = scheme.dump();
        }
    }
    return ok();
}

}  // namespace

Result<RawConfig> ParseRawConfig(const std::string& text) {
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    // Empty text also lands here, as it is not valid JSON, whereas a file holding just null is
    // valid and gives an empty configuration below.
    if (doc.is_discarded()) {
        // Parse again with exceptions on, only to get the reader's message.
        try {
            auto unused = nlohmann::json::parse(text);
            (void)unused;
        } catch (const nlohmann::json::parse_error& e) {
            std::string msg = e.what();
            // Drop the library's "[json.exception.parse_error.101] " tag.
            if (auto p = msg.find("] "); p != std::string::npos) msg = msg.substr(p + 2);
            return Error(msg);
        }
        // The second parse sees the same text and is expected to throw; this covers the case where
        // it does not.
        return Error("invalid JSON");
    }
    RawConfig raw;
    if (doc.is_null()) return raw;
    if (!doc.is_object()) return errorf("expected a JSON object, got {}", typeName(doc));
    // Pairs each text key with its field in raw, so a new plain text setting needs only one more
    // row here besides its field.
    const struct {
        const char* key;
        std::string* out;
    } texts[] = {{"input", &raw.Input}, {"backend", &raw.Backend}, {"frontend", &raw.Frontend},
                 {"out", &raw.Out}, {"baseUrl", &raw.BaseUrl}};
    for (const auto& t : texts)
        if (auto err = readText(doc, t.key, *t.out); !err.ok()) return err.error();
    if (auto err = readOpenAPI(doc, raw.OpenAPI); !err.ok()) return err.error();
    if (auto it = doc.find("aliases"); it != doc.end() && !it->is_null()) {
        if (!it->is_object()) return errorf("\"aliases\": expected an object, got {}", typeName(*it));
        for (const auto& [name, dir] : it->items()) {
            if (dir.is_null()) {
                // The entry is kept with an empty folder instead of being skipped, so "lib": null
                // replaces the default for lib in BuildResolved.
                raw.Aliases[name] = "";
                continue;
            }
            if (!dir.is_string()) {
                return errorf("\"aliases\": {}: expected a string, got {}", quote(name), typeName(dir));
            }
            raw.Aliases[name] = dir.get<std::string>();
            if (raw.Aliases[name].find('\0') != std::string::npos || name.find('\0') != std::string::npos)
                return errorf("\"aliases\": {}: holds a NUL character", quote(name));
        }
    }
    return raw;
}

Result<std::optional<RawConfig>> ReadRawConfig(const std::string& path) {
    // A folder of that name is not a configuration: the next place is
    // looked at, as when nothing is there.
    if (const auto st = fs::stat(path); !st.exists || st.isDir) return std::optional<RawConfig>();
    // A FIFO or a device in its place would block or never end: only a
    // regular file is read, and one that is there but cannot be is an error
    // rather than a project without configuration.
    auto text = fs::readRegularFile(path, kMaxConfigBytes);
    if (!text.ok()) return text.error();
    auto raw = ParseRawConfig(*text);
    // The parser's message knows nothing of the file, so the path is added here.
    if (!raw.ok()) return wrap(raw.error(), "parsing {}", path);
    return std::optional<RawConfig>(std::move(raw).value());
}

Result<Found> FindConfig() {
    for (const char* candidate : kCandidates) {
        auto raw = ReadRawConfig(candidate);
        // A file that is there but broken ends the search. Going on to the next place would
        // silently use another configuration than the one the user wrote.
        if (!raw.ok()) return raw.error();
        if (!raw->has_value()) continue;
        // The folder is that of the file, not the current one: paths in zarn/zarn.config.json are
        // taken from inside zarn/.
        auto dir = fs::abs(fs::dir(candidate));
        if (!dir.ok()) return dir.error();
        return Found{std::move(**raw), std::move(dir).value()};
    }
    // With no file at all the current folder is the base, so flags alone are enough to run.
    auto dir = fs::abs(".");
    if (!dir.ok()) return dir.error();
    return Found{RawConfig{}, std::move(dir).value()};
}

// Each default alias stands for a folder of the same name. The values are left relative; nothing
// in this function ties them to a base folder.
std::map<std::string, std::string> DefaultAliases() {
    std::map<std::string, std::string> m;
    for (const char* n : {"models", "modules", "types", "enums", "schemas", "services", "lib", "common", "shared"}) {
        m[n] = n;
    }
    return m;
}

// Only "react" is rewritten. Other names, unknown ones included, come back unchanged, so this does
// not validate a frontend.
std::string frontendAlias(const std::string& name) { return name == "react" ? "typescript" : name; }

Result<ResolvedConfig> BuildResolved(const FlagOverrides& flags) {
    auto found = FindConfig();
    if (!found.ok()) return found.error();
    RawConfig& raw = found->raw;
    std::string baseDir = found->dir;
    // The Set marks tell a flag that was given from one that was not. A flag given as "" therefore
    // still wipes the file's value, and the default below then applies.
    if (flags.BackendSet) raw.Backend = flags.Backend;
    if (flags.FrontendSet) raw.Frontend = flags.Frontend;
    if (flags.InputSet) {
        raw.Input = flags.Input;
        auto wd = fs::abs(".");
        if (!wd.ok()) return wd.error();
        // An input given by flag is relative to where the command runs, and the base moves with it
        // for the output and ConfigDir too. With the file in /p/zarn, "out": "gen" and a run from
        // /p, the output is /p/gen with an input flag and /p/zarn/gen without. An output flag
        // alone does not move the base.
        baseDir = *wd;
    }
    if (flags.OutSet) raw.Out = flags.Out;

    // Defaults come after the flags, so they fill only what both the file and the flags left
    // empty. The alias step follows them and sees the final name.
    if (raw.Backend.empty()) raw.Backend = "node";
    if (raw.Frontend.empty()) raw.Frontend = "typescript";
    raw.Frontend = frontendAlias(raw.Frontend);
    if (raw.Out.empty()) raw.Out = "./generated";
    // Input is the one setting here that is required: there is no default entry file to fall back
    // on.
    if (raw.Input.empty()) return Error("no input file (use --input or create zarn/zarn.config.json)");

    ResolvedConfig rc;
    rc.Aliases = DefaultAliases();
    // The project's aliases go in second and overwrite defaults of the same name, while the other
    // defaults stay.
    for (const auto& [k, v] : raw.Aliases) rc.Aliases[k] = v;
    rc.Input = resolvePath(baseDir, raw.Input);
    rc.Out = resolvePath(baseDir, raw.Out);
    rc.ConfigDir = baseDir;
    rc.BaseUrl = raw.BaseUrl;
    rc.OpenAPI = raw.OpenAPI;
    rc.Backend = raw.Backend;
    rc.Frontend = raw.Frontend;
    return rc;
}

Result<std::string> ResolveInput(const std::vector<std::string>& args) {
    // A single argument is returned as typed, without reading any configuration, so a broken
    // zarn.config.json does not get in its way. With any other number of arguments the configured
    // input is used.
    if (args.size() == 1) return args[0];
    auto found = FindConfig();
    if (!found.ok()) return found.error();
    // Resolved against the configuration's folder, as in BuildResolved without an input flag, so
    // both name the same file.
    if (!found->raw.Input.empty()) return resolvePath(found->dir, found->raw.Input);
    return Error("no input file specified and no zarn.config.json found");
}

}  // namespace zarn::config
