#include "config/cache.h"

#include <nlohmann/json.hpp>

#include "support/fsutil.h"
#include "support/jsonwriter.h"

namespace zarn::cache {

Cache newCache() { return Cache{}; }

Cache Load(const std::string& dir) {
    auto text = fs::readFile(fs::join(dir, kFileName));
    if (!text.ok()) return newCache();
    auto doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) return newCache();
    Cache c;
    if (auto t = doc.find("generatedFor"); t != doc.end() && t->is_object()) {
        auto text = [&](const char* key) {
            auto v = t->find(key);
            return v != t->end() && v->is_string() ? v->get<std::string>() : std::string();
        };
        c.GeneratedFor = {text("backend"), text("frontend"), text("out"), text("version")};
    }
    auto it = doc.find("fileMTimes");
    if (it == doc.end() || it->is_null()) return c;
    if (!it->is_object()) return newCache();
    for (const auto& [path, v] : it->items()) {
        if (v.is_number_integer()) {
            c.FileMTimes[path] = v.get<std::int64_t>();
        } else if (!v.is_null()) {
            return newCache();
        }
    }
    return c;
}

std::string Serialize(const Cache& c) {
    json::Writer w;
    w.beginObject();
    w.key("fileMTimes");
    w.beginObject();
    for (const auto& [path, t] : c.FileMTimes) {  // std::map: ascending byte order
        w.key(path);
        w.integer(t);
    }
    w.endObject();
    if (!c.GeneratedFor.empty()) {  // "generatedFor" sorts after "fileMTimes"
        w.key("generatedFor");
        w.beginObject();
        w.field("backend", c.GeneratedFor.Backend);
        w.field("frontend", c.GeneratedFor.Frontend);
        w.field("out", c.GeneratedFor.Out);
        w.field("version", c.GeneratedFor.Version);
        w.endObject();
    }
    w.endObject();
    return w.take();
}

Status Save(const Cache& c, const std::string& dir) {
    return fs::writeFile(fs::join(dir, kFileName), Serialize(c));
}

bool HasChanged(const Cache& c, const std::string& path) {
    auto st = fs::stat(path);
    if (!st.exists) return true;
    auto it = c.FileMTimes.find(path);
    return it == c.FileMTimes.end() || it->second != st.mtimeNanos;
}

void Update(Cache& c, const std::string& path) {
    auto st = fs::stat(path);
    if (st.exists) c.FileMTimes[path] = st.mtimeNanos;
}

std::vector<std::string> ChangedFiles(const Cache& c, const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths)
        if (HasChanged(c, p)) out.push_back(p);
    return out;
}

}  // namespace zarn::cache
