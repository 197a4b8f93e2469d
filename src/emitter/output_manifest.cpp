// The record of zarn's files in an output folder: reading it in either
// form, writing its exact text, the fingerprints it holds, and the banner
// that marks the files of trees written before it existed.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <xxhash.h>

#include "emitter/output.h"
#include "emitter/output_detail.h"
#include "emitter/text.h"
#include "support/fsutil.h"
#include "support/jsonreader.h"
#include "support/jsonwriter.h"

namespace zarn::emitter {
using namespace detail;
namespace {

void readSection(const nlohmann::json& doc, const char* key, std::map<std::string, std::string>& out) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_object()) return;
    for (const auto& [path, hash] : it->items()) {
        if (hash.is_string() && CheckOutputPath(path).ok()) out[path] = hash.get<std::string>();
    }
}

// The fingerprint of files is xxHash's 64-bit hash (seed 0) behind a "2:";
// earlier manifests hold a byte-at-a-time FNV-1a, 16 hex digits without a
// prefix, which HashMatches still recognises.
constexpr std::string_view kHashPrefix = "2:";

std::uint64_t fnvHash(std::string_view data) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : data) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

// appendHex16 writes v as 16 lower-case hex digits.
void appendHex16(std::string& out, std::uint64_t v) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char buf[16];
    for (int i = 15; i >= 0; --i, v >>= 4) buf[i] = kDigits[v & 0xf];
    out.append(buf, sizeof buf);
}

// readPlain reads a manifest in the plain form SerializeManifest writes (see
// json::PlainReader), as nearly every one on disk is; false means the JSON
// parser must read it.
bool readPlain(std::string_view text, Manifest& m) {
    json::PlainReader r(text);
    auto section = [&](std::map<std::string, std::string>& into) {
        into.clear();  // a repeated key replaces the earlier one, as in the JSON parser
        return r.object([&](std::string_view path) {
            std::string_view hash;
            if (!r.string(hash)) return false;
            // Written in byte order, so each lands at the end.
            if (CheckOutputPath(path).ok()) into.insert_or_assign(into.end(), std::string(path), std::string(hash));
            return true;
        });
    };
    bool read = r.object([&](std::string_view key) {
        if (key == "files") return section(m.Files);
        if (key == "markers") return section(m.Markers);
        return false;
    });
    return read && r.end();
}

// firstLine splits off text's first line (without its newline); false when
// the text holds no newline, so a line is never judged on a part of it.
bool firstLine(std::string_view& text, std::string_view& line) {
    const auto nl = text.find('\n');
    if (nl == std::string_view::npos) return false;
    line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    return true;
}

// isBannerLine tells whether a line is the banner in a comment: a comment
// opener ("//", "#", "<!--", ...), one space and the banner text; a closing
// delimiter may follow.
bool isBannerLine(std::string_view line) {
    std::size_t opener = 0;
    while (opener < line.size() && opener < 4 && std::string_view("/#*<!-;%").find(line[opener]) != std::string_view::npos)
        ++opener;
    if (opener == 0 || opener >= line.size() || line[opener] != ' ') return false;
    return line.substr(opener + 1).rfind(kBannerText, 0) == 0;
}

// isPreamble tells whether a line must come before anything else in its
// format, the banner included: a shebang, an XML declaration, PHP's opening
// tag.
bool isPreamble(std::string_view line) {
    return line.rfind("#!", 0) == 0 || line.rfind("<?xml ", 0) == 0 || line == "<?php";
}


}  // namespace

namespace detail {

std::string manifestText(const NextManifest& m) {
    json::Writer w;
    std::string pending;
    w.beginObject();
    for (const auto& [key, section] : {std::pair{"files", &m.files}, std::pair{"markers", &m.markers}}) {
        w.key(key);
        w.beginObject();
        for (const ManifestEntry& e : *section) {
            w.key(e.path);
            if (!e.pending) {
                w.string(e.hash);
                continue;
            }
            pending.assign(kPendingMark);
            pending += e.hash;
            w.string(pending);
        }
        w.endObject();
    }
    w.endObject();
    std::string out = w.take();
    out.push_back('\n');
    return out;
}

Manifest loadManifest(fs::Tree& tree, std::string* text) {
    Manifest m;
    std::optional<std::string> read(std::in_place);
    if (!fs::readRegularFileAt(tree.rootFd(), kManifestName, *read, kManifestName).ok()) return m;
    if (readPlain(*read, m)) {
        m.Found = true;
        if (text != nullptr) *text = std::move(*read);
        return m;
    }
    m = Manifest();
    auto doc = nlohmann::json::parse(*read, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) return m;
    m.Found = true;
    readSection(doc, "files", m.Files);
    readSection(doc, "markers", m.Markers);
    if (text != nullptr) *text = std::move(*read);
    return m;
}

}  // namespace detail

std::string ContentHash(std::string_view data) {
    std::string out;
    out.reserve(kHashPrefix.size() + 16);
    out.append(kHashPrefix);
    appendHex16(out, XXH64(data.data(), data.size(), 0));
    return out;
}

bool HashMatches(std::string_view data, std::string_view recorded) {
    if (recorded.size() == 16 && recorded.find_first_not_of("0123456789abcdef") == std::string_view::npos) {
        std::string legacy;
        appendHex16(legacy, fnvHash(data));
        return legacy == recorded;
    }
    return recorded == ContentHash(data);
}

bool IsPending(std::string_view recorded) { return recorded.rfind(kPendingMark, 0) == 0; }

bool PendingIsZarns(int dir, const std::string& name, std::string_view recorded, const std::string* next) {
    std::string text;
    if (!fs::readRegularFileAt(dir, name.c_str(), text, name).ok()) return false;
    const std::string_view data = text;
    if (data.empty() || CarriesBanner(data)) return true;
    if (HashMatches(data, recorded.substr(kPendingMark.size()))) return true;
    return next != nullptr && next->size() >= data.size() && std::string_view(*next).substr(0, data.size()) == data;
}

bool CarriesBanner(std::string_view head) {
    head = head.substr(0, kHeadBytes);
    // The generated README opens with its title instead of a banner.
    if (head.rfind("# Generated by Zarn\n", 0) == 0) return true;
    std::string_view line;
    if (!firstLine(head, line)) return false;
    if (isBannerLine(line)) return true;
    if (!isPreamble(line)) return false;
    // After the preamble, blank lines may come before the banner (PHP puts
    // one between its tag and the banner).
    while (firstLine(head, line)) {
        if (isBannerLine(line)) return true;
        if (!line.empty()) return false;
    }
    return false;
}

std::string ReadHead(int dir, const std::string& name) { return fs::readHeadAt(dir, name.c_str(), kHeadBytes); }

std::string SerializeManifest(const Manifest& m) {
    NextManifest next;
    for (const auto& [into, from] : {std::pair{&next.files, &m.Files}, std::pair{&next.markers, &m.Markers}}) {
        into->reserve(from->size());
        for (const auto& [path, hash] : *from) into->push_back({path, hash});
    }
    return manifestText(next);
}
Manifest LoadManifest(const std::string& outDir) {
    auto tree = fs::Tree::open(outDir, false);
    return tree.ok() ? loadManifest(*tree, nullptr) : Manifest();
}

Manifest LoadManifest(fs::Tree& tree) { return loadManifest(tree, nullptr); }

}  // namespace zarn::emitter
