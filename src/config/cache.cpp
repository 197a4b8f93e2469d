/*
 * Keeps the times and outputs of a generation run as JSON text and compares them with the disk
 * later. Load tries readPlain, which accepts the form Serialize writes, and falls back to the
 * general JSON parser for other text. Damage to the run record costs only that record, so the file
 * times can still answer ChangedFiles. Observe fills a Times map that the later checks share, so
 * SourcesUnchanged needs the load order observed before it is asked. AddOutputs builds the sorted
 * name lists that OutputIntact compares with the folders.
 */
#include "config/cache.h"

#include <dirent.h>

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <xxhash.h>

#include "support/fsutil.h"
#include "support/jsonreader.h"
#include "support/jsonwriter.h"
#include "support/namehash.h"

namespace zarn::cache {
namespace {

// readRecord fills the run record from the document; false when any part of
// it is there but malformed.
bool readRecord(const nlohmann::json& doc, Cache& c) {
    // An absent key is accepted and leaves the map empty, while a null or any other non-object is
    // malformed. Entries read before a bad one stay in the map, so a caller that gets false has to
    // discard the record, as Load does through dropRecord.
    auto times = [&](const char* key, std::map<std::string, std::int64_t>& into) {
        auto it = doc.find(key);
        if (it == doc.end()) return true;
        if (!it->is_object()) return false;
        for (const auto& [path, v] : it->items()) {
            if (!v.is_number_integer()) return false;
            into.emplace(path, v.get<std::int64_t>());
        }
        return true;
    };
    auto strings = [](const nlohmann::json& v, std::vector<std::string>& into) {
        if (!v.is_array()) return false;
        into.reserve(v.size());
        for (const auto& s : v) {
            if (!s.is_string()) return false;
            into.push_back(s.get<std::string>());
        }
        return true;
    };
    if (!times("folderMTimes", c.FolderMTimes) || !times("outputMTimes", c.OutputMTimes)) return false;
    if (auto it = doc.find("loadOrder"); it != doc.end() && !strings(*it, c.LoadOrder)) return false;
    if (auto it = doc.find("modules"); it != doc.end() && !strings(*it, c.Modules)) return false;
    if (auto it = doc.find("outputFiles"); it != doc.end()) {
        if (!it->is_object()) return false;
        for (const auto& [dir, names] : it->items()) {
            auto& into = c.OutputFiles[dir];
            // Unsorted names mean the list is not as AddOutputs leaves it, so the record is
            // refused. Equal neighbours still pass, since is_sorted only objects to a descending
            // pair.
            if (!strings(names, into) || !std::is_sorted(into.begin(), into.end())) return false;
        }
    }
    return true;
}

// Clearing Config makes HasRunRecord false, and a Target with a non-empty Config no longer
// compares equal to this one. FileMTimes and the other target fields stay, so a cache without a
// record still tells which files changed.
void dropRecord(Cache& c) {
    c.GeneratedFor.Config.clear();
    c.LoadOrder.clear();
    c.Modules.clear();
    c.FolderMTimes.clear();
    c.OutputFiles.clear();
    c.OutputMTimes.clear();
}

void writeTimes(json::Writer& w, std::string_view key, const std::map<std::string, std::int64_t>& times) {
    w.key(key);
    w.beginObject();
    for (const auto& [path, t] : times) {  // std::map: ascending byte order
        w.key(path);
        w.integer(t);
    }
    w.endObject();
}

// readPlain reads the cache in the plain form Serialize writes it (see
// json::PlainReader); false means the general parser must decide.
bool readPlain(std::string_view text, Cache& c) {
    json::PlainReader r(text);
    auto times = [&](std::map<std::string, std::int64_t>& into) {
        // Cleared first because the same key may come twice: the second object must replace the
        // first, not add to it.
        into.clear();
        return r.object([&](std::string_view key) {
            std::int64_t v = 0;
            if (!r.integer(v)) return false;
            // Serialize writes keys in order, so each goes at the end.
            into.insert_or_assign(into.end(), std::string(key), v);
            return true;
        });
    };
    auto strings = [&](std::vector<std::string>& into) {
        into.clear();
        return r.strings(into);
    };
    // A repeated key replaces the earlier value, as it does in the general
    // parser; unknown keys make the general parser decide.
    bool read = r.object([&](std::string_view key) {
        if (key == "fileMTimes") return times(c.FileMTimes);
        if (key == "folderMTimes") return times(c.FolderMTimes);
        if (key == "outputMTimes") return times(c.OutputMTimes);
        if (key == "loadOrder") return strings(c.LoadOrder);
        if (key == "modules") return strings(c.Modules);
        if (key == "outputFiles") {
            c.OutputFiles.clear();
            return r.object([&](std::string_view dir) {
                auto& names = c.OutputFiles[std::string(dir)];
                // A false here does not lose the file: the general parser reads it again, and
                // readRecord then refuses the unsorted list, which drops only the run record.
                return strings(names) && std::is_sorted(names.begin(), names.end());
            });
        }
        if (key == "generatedFor") {
            Target& t = c.GeneratedFor;
            // Reset as a whole, so that a repeated "generatedFor" with fewer fields keeps nothing
            // from the earlier one.
            t = Target{};
            return r.object([&](std::string_view field) {
                std::string_view v;
                if (!r.string(v)) return false;
                if (field == "backend") t.Backend = v;
                else if (field == "frontend") t.Frontend = v;
                else if (field == "out") t.Out = v;
                else if (field == "version") t.Version = v;
                else if (field == "config") t.Config = v;
                // An unknown field with a string value is passed over here, unlike an unknown key
                // at the top level, which ends the plain reading.
                return true;
            });
        }
        return false;
    });
    return read && r.end();
}

}  // namespace

// Far beyond the record of any contract; a longer file is not read.
constexpr std::size_t kMaxCacheBytes = std::size_t{1} << 30;

Cache newCache() { return Cache{}; }

Cache Load(const std::string& dir) {
    const std::string path = fs::join(dir, kFileName);
    // A missing file is the normal first run, so Unread stays empty. Only a file that exists but
    // cannot be read sets it.
    if (!fs::stat(path).exists) return newCache();
    auto text = fs::readRegularFile(path, kMaxCacheBytes);
    if (!text.ok()) {
        Cache c;
        c.Unread = text.error().message();
        return c;
    }
    {
        // This cache lives in its own block because readPlain fills it as it goes. When it gives
        // up halfway, the partial values vanish with the block and the general path starts from an
        // empty one.
        Cache c;
        if (readPlain(*text, c)) {
            // Config and LoadOrder count only together. With a Config but no load order, for
            // instance, Config is cleared too, and the rest of the record goes with it.
            if (!c.HasRunRecord()) dropRecord(c);
            return c;
        }
    }
    auto doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) return newCache();
    Cache c;
    if (auto t = doc.find("generatedFor"); t != doc.end() && t->is_object()) {
        // A field that is missing or not a string reads as "", so a damaged target simply fails to
        // match instead of failing the load.
        auto text = [&](const char* key) {
            auto v = t->find(key);
            return v != t->end() && v->is_string() ? v->get<std::string>() : std::string();
        };
        c.GeneratedFor = {text("backend"), text("frontend"), text("out"), text("version"), text("config")};
    }
    auto it = doc.find("fileMTimes");
    if (it != doc.end() && !it->is_null()) {
        if (!it->is_object()) return newCache();
        for (const auto& [path, v] : it->items()) {
            // A null time is skipped, as if the file were not listed, and the file then counts as
            // changed. Any other non-integer, such as 1.5 or "x", discards the whole cache,
            // because the times are what the other answers rest on.
            if (v.is_number_integer()) {
                c.FileMTimes[path] = v.get<std::int64_t>();
            } else if (!v.is_null()) {
                return newCache();
            }
        }
    }
    if (!readRecord(doc, c) || !c.HasRunRecord()) dropRecord(c);
    return c;
}

// The key order here is part of the format, and a new key has to be added to readPlain as well, or
// each load takes the slower general parser. Unread is not written, as it describes one load and
// not a run.
std::string Serialize(const Cache& c) {
    // Keys in ascending byte order; the run record only when there is one,
    // so a plain cache keeps its plain form.
    const bool record = c.HasRunRecord();
    json::Writer w;
    w.beginObject();
    writeTimes(w, "fileMTimes", c.FileMTimes);
    if (record) writeTimes(w, "folderMTimes", c.FolderMTimes);
    if (!c.GeneratedFor.empty()) {
        w.key("generatedFor");
        w.beginObject();
        w.field("backend", c.GeneratedFor.Backend);
        if (!c.GeneratedFor.Config.empty()) w.field("config", c.GeneratedFor.Config);
        w.field("frontend", c.GeneratedFor.Frontend);
        w.field("out", c.GeneratedFor.Out);
        w.field("version", c.GeneratedFor.Version);
        w.endObject();
    }
    if (record) {
        w.key("loadOrder");
        w.beginArray();
        for (const auto& f : c.LoadOrder) w.string(f);
        w.endArray();
        w.key("modules");
        w.beginArray();
        for (const auto& m : c.Modules) w.string(m);
        w.endArray();
        w.key("outputFiles");
        w.beginObject();
        for (const auto& [dir, names] : c.OutputFiles) {
            w.key(dir);
            w.beginArray();
            for (const auto& n : names) w.string(n);
            w.endArray();
        }
        w.endObject();
        writeTimes(w, "outputMTimes", c.OutputMTimes);
    }
    w.endObject();
    return w.take();
}

Status Save(const Cache& c, const std::string& dir) {
    return fs::writeFile(fs::join(dir, kFileName), Serialize(c));
}

namespace {

// changed tells whether a file is gone, unknown to the cache or has another
// modification time than it records.
bool changed(const Cache& c, const std::string& path) {
    // The time is compared for equality, not for being newer, so a file restored with an older
    // time also counts as changed.
    auto st = fs::stat(path);
    if (!st.exists) return true;
    auto it = c.FileMTimes.find(path);
    return it == c.FileMTimes.end() || it->second != st.mtimeNanos;
}

}  // namespace

// Asks the disk again for each path on each call. The result keeps the order of paths, and repeats
// in it too.
std::vector<std::string> ChangedFiles(const Cache& c, const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths)
        if (changed(c, p)) out.push_back(p);
    return out;
}

void Observe(Times& seen, const std::vector<std::string>& paths) {
    seen.reserve(seen.size() + paths.size());
    for (const auto& p : paths) {
        // The first time seen wins. A file edited later in the run keeps the earlier time in the
        // map, so the checks sharing it agree with each other.
        if (seen.count(p)) continue;
        auto st = fs::stat(p);
        if (st.exists) seen.emplace(p, st.mtimeNanos);
    }
}

std::vector<std::string> ChangedFiles(const Cache& c, const std::vector<std::string>& paths, Times& seen) {
    Observe(seen, paths);
    std::vector<std::string> out;
    for (const auto& p : paths) {
        auto now = seen.find(p);
        auto was = c.FileMTimes.find(p);
        // After Observe, a path without an entry could not be found on disk, so it is reported
        // just like one the cache does not know or one with another time.
        if (now == seen.end() || was == c.FileMTimes.end() || now->second != was->second) out.push_back(p);
    }
    return out;
}

// Only seen is consulted for files, so a path that was not observed counts as changed. With no run
// record both loops are empty and the answer is true, which is why it means something only when
// HasRunRecord holds.
bool SourcesUnchanged(const Cache& c, const Times& seen) {
    for (const auto& p : c.LoadOrder) {
        auto now = seen.find(p);
        auto was = c.FileMTimes.find(p);
        if (now == seen.end() || was == c.FileMTimes.end() || now->second != was->second) return false;
    }
    for (const auto& [dir, t] : c.FolderMTimes) {
        auto st = fs::stat(dir);
        // Folders are examined afresh, as Times is only asked about files here. Adding or removing
        // an entry changes a folder's time, which reveals a new file that no load order could
        // list. A recorded 0 never matches.
        if (!st.isDir || t == 0 || st.mtimeNanos != t) return false;
    }
    return true;
}

bool OutputIntact(const Cache& c, const std::string& outDir) {
    // One pass over each folder instead of one look-up per file: every
    // recorded name must be among the folder's entries.
    for (const auto& [dir, names] : c.OutputFiles) {
        const std::string path = dir.empty() ? outDir : fs::join(outDir, dir);
        DIR* d = ::opendir(path.c_str());
        if (d == nullptr) return false;
        NameIndex<bool> wanted;
        wanted.reserve(names.size());
        // Counts different names, since readdir gives each entry once: a list a, a, b must be met
        // by two entries, not three.
        std::size_t distinct = 0;
        for (const auto& n : names) distinct += wanted.emplace(n, true);
        std::size_t found = 0;
        while (const dirent* e = ::readdir(d)) found += wanted.find(e->d_name) != nullptr;
        ::closedir(d);
        // Files that were not recorded do not matter. With a and b recorded and a and c in the
        // folder, found is 1 and distinct 2, so the output is not intact.
        if (found != distinct) return false;
    }
    // The names above prove presence only; for these files a changed time also counts as a
    // difference.
    for (const auto& [rel, t] : c.OutputMTimes) {
        auto st = fs::stat(fs::join(outDir, rel));
        if (!st.exists || st.mtimeNanos != t) return false;
    }
    return true;
}

void AddOutputs(Cache& c, const std::vector<std::string_view>& relPaths) {
    // How many names each folder had before: those are kept in order, and
    // the new ones are sorted and merged in, so a run that adds a few names
    // to a large record does not sort it all again.
    std::unordered_map<std::vector<std::string>*, std::size_t> before;
    std::vector<std::string>* names = nullptr;
    std::string_view namesDir;
    for (auto rel : relPaths) {
        const auto slash = rel.rfind('/');
        // "a/b/c.ts" gives the folder "a/b" and the name "c.ts", and "index.ts" gives the folder
        // "", which stands for the output folder itself.
        const std::string_view dir = slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
        if (names == nullptr || dir != namesDir) {  // paths come folder by folder, mostly
            names = &c.OutputFiles[std::string(dir)];
            // emplace keeps an existing count, so coming back to a folder does not take names
            // added in this call for old ones. The list's address can serve as the key because
            // std::map does not move its values when others are inserted.
            before.emplace(names, names->size());
            namesDir = dir;
        }
        names->emplace_back(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
    }
    for (auto& [dir, list] : c.OutputFiles) {
        auto known = before.find(&list);
        // For a folder this call did not touch, mid is the end and nothing is new. For a list a, d
        // that gained c, b, mid is 2: the tail becomes b, c and the merge gives a, b, c, d.
        const auto mid = list.begin() + static_cast<std::ptrdiff_t>(known == before.end() ? list.size() : known->second);
        std::sort(mid, list.end());
        if (std::is_sorted(list.begin(), mid))
            std::inplace_merge(list.begin(), mid, list.end());
        else
            std::sort(list.begin(), list.end());
        // A file written again is already in the list, and unique removes the repeat only because
        // the list is sorted by now.
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
}

std::string Fingerprint(const std::vector<std::string_view>& parts) {
    // Each part behind its length, so no two lists of parts run together
    // into the same input.
    std::string input;
    for (auto part : parts) {
        // The length goes in as eight bytes, lowest first, whatever the machine's byte order: 300
        // becomes 0x2c, 0x01 and six zeros. Thus "ab", "c" and "a", "bc" give different input.
        for (std::size_t n = part.size(), i = 0; i < 8; ++i, n >>= 8) input += static_cast<char>(n & 0xff);
        input += part;
    }
    // Padded to 16 digits, so even an empty list of parts gives non-empty text, and HasRunRecord
    // can take an empty Config to mean that there is none.
    return fmt::format("{:016x}", XXH64(input.data(), input.size(), 0));
}

}  // namespace zarn::cache
