#include "emitter/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "emitter/text.h"
#include "support/fsutil.h"
#include "support/goquote.h"
#include "support/jsonwriter.h"

namespace zarn::emitter {
namespace {

constexpr std::size_t kHeadBytes = 512;
constexpr std::size_t kNamesShown = 5;
// Runs of this many files and more are written by two threads.
constexpr std::size_t kParallelFiles = 64;

// shortList names the first few paths and counts the rest.
std::string shortList(const std::vector<std::string>& paths) {
    std::string out;
    for (std::size_t i = 0; i < paths.size() && i < kNamesShown; ++i) {
        if (i > 0) out += ", ";
        out += paths[i];
    }
    if (paths.size() > kNamesShown) out += fmt::format(" and {} more", paths.size() - kNamesShown);
    return out;
}

void readSection(const nlohmann::json& doc, const char* key, std::map<std::string, std::string>& out) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_object()) return;
    for (const auto& [path, hash] : it->items()) {
        if (hash.is_string() && CheckOutputPath(path).ok()) out[path] = hash.get<std::string>();
    }
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The fingerprint of files is a 64-bit hash read a word at a time (the
// xxHash64 scheme); earlier manifests hold a byte-at-a-time FNV-1a, 16 hex
// digits without a prefix, which HashMatches still recognises.
constexpr std::string_view kHashPrefix = "2:";
constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kP3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t kP4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t kP5 = 0x27D4EB2F165667C5ULL;

std::uint64_t load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

std::uint64_t load32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

std::uint64_t hashRound(std::uint64_t acc, std::uint64_t in) {
    acc += in * kP2;
    return std::rotl(acc, 31) * kP1;
}

std::uint64_t hashMerge(std::uint64_t acc, std::uint64_t lane) {
    acc ^= hashRound(0, lane);
    return acc * kP1 + kP4;
}

std::uint64_t wordHash(std::string_view data) {
    const char* p = data.data();
    const char* const end = p + data.size();
    std::uint64_t h;
    if (data.size() >= 32) {
        std::uint64_t v1 = kP1 + kP2, v2 = kP2, v3 = 0, v4 = 0 - kP1;
        const char* const limit = end - 32;
        do {
            v1 = hashRound(v1, load64(p));
            v2 = hashRound(v2, load64(p + 8));
            v3 = hashRound(v3, load64(p + 16));
            v4 = hashRound(v4, load64(p + 24));
            p += 32;
        } while (p <= limit);
        h = std::rotl(v1, 1) + std::rotl(v2, 7) + std::rotl(v3, 12) + std::rotl(v4, 18);
        h = hashMerge(h, v1);
        h = hashMerge(h, v2);
        h = hashMerge(h, v3);
        h = hashMerge(h, v4);
    } else {
        h = kP5;
    }
    h += data.size();
    for (; p + 8 <= end; p += 8) h = std::rotl(h ^ hashRound(0, load64(p)), 27) * kP1 + kP4;
    if (p + 4 <= end) {
        h = std::rotl(h ^ (load32(p) * kP1), 23) * kP2 + kP3;
        p += 4;
    }
    for (; p < end; ++p) h = std::rotl(h ^ (static_cast<unsigned char>(*p) * kP5), 11) * kP1;
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
}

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

}  // namespace

std::string ContentHash(std::string_view data) {
    std::string out;
    out.reserve(kHashPrefix.size() + 16);
    out.append(kHashPrefix);
    appendHex16(out, wordHash(data));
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

bool PendingIsZarns(const std::string& path, std::string_view recorded, const std::string* next) {
    auto text = fs::readRegularFile(path);
    if (!text.ok()) return false;
    const std::string_view data = *text;
    if (data.empty() || CarriesBanner(data)) return true;
    if (HashMatches(data, recorded.substr(kPendingMark.size()))) return true;
    return next != nullptr && next->size() >= data.size() && std::string_view(*next).substr(0, data.size()) == data;
}

bool CarriesBanner(std::string_view head) {
    if (head.substr(0, kHeadBytes).find(kBannerText) != std::string_view::npos) return true;
    // The generated README opens with its title instead of a banner.
    return head.rfind("# Generated by Zarn\n", 0) == 0;
}

std::string ReadHead(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return "";
    struct stat st {};
    std::string out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        out.resize(kHeadBytes);
        ssize_t n = ::read(fd, out.data(), out.size());
        out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    ::close(fd);
    return out;
}

std::string SerializeManifest(const Manifest& m) {
    json::Writer w;
    w.beginObject();
    for (const auto& [key, section] : {std::pair{"files", &m.Files}, std::pair{"markers", &m.Markers}}) {
        w.key(key);
        w.beginObject();
        for (const auto& [path, hash] : *section) w.field(path, hash);
        w.endObject();
    }
    w.endObject();
    std::string out = w.take();
    out.push_back('\n');
    return out;
}

Status CheckLinkedFolders(const std::string& outDir, std::string_view rel) {
    std::size_t slash = rel.find('/');
    while (slash != std::string_view::npos) {
        const std::string folder = fs::join(outDir, rel.substr(0, slash));
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0) return ok();  // created fresh below
        if (S_ISLNK(st.st_mode)) {
            return errorf("{} is a symbolic link; zarn writes only inside the output folder {}", folder, outDir);
        }
        slash = rel.find('/', slash + 1);
    }
    return ok();
}

namespace {

// What the check found on disk, kept for the write that follows.
enum class Folder : std::uint8_t { Missing, Real, Link, Other };

struct Target {
    std::string Path;          // the file's path under the output folder
    bool Exists = false;       // something holds the name (not followed)
    bool Regular = false;      // and it is a regular file
    bool Same = false;         // a regular file of exactly the new bytes
    std::uint64_t Size = 0;
    bool SameKnown = false;    // Same was found by reading the file
};

// Plan is one pass over a run's files: each folder looked at once, each
// target once, the manifest read once.
struct Plan {
    std::string Base;  // the output folder, cleaned
    Manifest Old;
    std::string OldText;  // the manifest's bytes, when one was read
    std::vector<Target> Targets;  // one per file, in order
    std::vector<std::string> Foreign;
    // Folders below the output folder, by relative path (views into the
    // files' paths, which outlive the plan).
    std::unordered_map<std::string_view, Folder> Folders;
};

// under gives the path of a clean relative path below base, as fs::join
// would spell it.
std::string under(const std::string& base, std::string_view rel) {
    if (base == ".") return std::string(rel);
    std::string out;
    out.reserve(base.size() + 1 + rel.size());
    out += base;
    if (base != "/") out.push_back('/');
    out += rel;
    return out;
}

// readOwnLayout reads a manifest laid out exactly as SerializeManifest
// writes it, as nearly every one on disk is, without a JSON parser: plain
// ASCII strings, keys in byte order. Anything else gives false, for the
// JSON parser to read.
bool readOwnLayout(std::string_view text, Manifest& m) {
    auto eat = [&](std::string_view lit) {
        if (text.substr(0, lit.size()) != lit) return false;
        text.remove_prefix(lit.size());
        return true;
    };
    auto str = [&](std::string_view& out) {
        if (text.empty() || text[0] != '"') return false;
        std::size_t i = 1;
        while (i < text.size() && text[i] != '"') {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c < 0x20 || c >= 0x7f || c == '\\') return false;
            ++i;
        }
        if (i == text.size()) return false;
        out = text.substr(1, i - 1);
        text.remove_prefix(i + 1);
        return true;
    };
    auto section = [&](std::string_view name, std::map<std::string, std::string>& into) {
        if (!eat("\"") || !eat(name) || !eat("\": ")) return false;
        if (eat("{}")) return true;
        if (!eat("{\n")) return false;
        std::string_view last;
        for (bool first = true;; first = false) {
            std::string_view path, hash;
            if (!eat("    ") || !str(path) || !eat(": ") || !str(hash)) return false;
            if (!first && !(last < path)) return false;
            last = path;
            if (CheckOutputPath(path).ok()) into.emplace_hint(into.end(), path, hash);
            if (eat(",\n")) continue;
            return eat("\n  }");
        }
    };
    return eat("{\n  ") && section("files", m.Files) && eat(",\n  ") && section("markers", m.Markers) &&
           eat("\n}\n") && text.empty();
}

Manifest loadManifest(const std::string& outDir, std::string* text) {
    Manifest m;
    const std::string path = fs::join(outDir, kManifestName);
    if (!isRegularFile(path)) return m;
    auto read = fs::readFile(path);
    if (!read.ok()) return m;
    if (readOwnLayout(*read, m)) {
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

// lookFolders checks the folders between the output folder and rel once
// each; it tells whether rel's folder exists (as something), and fails when
// one of them is a symbolic link.
Result<bool> lookFolders(Plan& plan, const std::string& outDir, std::string_view rel) {
    std::size_t slash = rel.find('/');
    while (slash != std::string_view::npos) {
        const std::string_view prefix = rel.substr(0, slash);
        auto [it, fresh] = plan.Folders.try_emplace(prefix, Folder::Missing);
        if (fresh) {
            struct stat st {};
            const std::string folder = under(plan.Base, prefix);
            if (::lstat(folder.c_str(), &st) == 0)
                it->second = S_ISLNK(st.st_mode) ? Folder::Link : S_ISDIR(st.st_mode) ? Folder::Real : Folder::Other;
        }
        switch (it->second) {
            case Folder::Missing:
                return false;  // created fresh by the write, with all below it
            case Folder::Link:
                return errorf("{} is a symbolic link; zarn writes only inside the output folder {}",
                              under(plan.Base, prefix), outDir);
            case Folder::Real:
            case Folder::Other:
                break;
        }
        slash = rel.find('/', slash + 1);
    }
    return true;
}

// makePlan looks at every target of a run and sorts out the ones zarn may
// not replace. It fails for a path that would leave the output folder.
Result<Plan> makePlan(const std::vector<OutputFile>& files, const std::string& outDir) {
    Plan plan;
    plan.Base = fs::clean(outDir);
    plan.Old = loadManifest(outDir, &plan.OldText);
    plan.Targets.resize(files.size());
    plan.Folders.reserve(files.size() / 4 + 16);
    std::string_view lastFolder;
    bool lastFolderExists = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& f = files[i];
        if (auto st = CheckOutputPath(f.Path); !st.ok()) return st.error();
        auto& t = plan.Targets[i];
        t.Path = under(plan.Base, f.Path);
        // Files of one folder come together: its folders were just checked.
        const std::string_view rel = f.Path;
        const auto slash = rel.rfind('/');
        const std::string_view folder = slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
        bool folderExists = lastFolderExists;
        if (i == 0 || folder != lastFolder) {
            auto seen = lookFolders(plan, outDir, rel);
            if (!seen.ok()) return seen.error();
            folderExists = *seen;
            lastFolder = folder;
            lastFolderExists = folderExists;
        }
        struct stat st {};
        if (!folderExists || ::lstat(t.Path.c_str(), &st) != 0) continue;  // a new file
        t.Exists = true;
        t.Regular = S_ISREG(st.st_mode);
        t.Size = static_cast<std::uint64_t>(st.st_size);
        if (f.Mode == WriteMode::IfAbsent) continue;  // never replaced
        if (!t.Regular) {
            plan.Foreign.push_back(f.Path);
            continue;
        }
        if (auto owned = plan.Old.Files.find(f.Path); owned != plan.Old.Files.end()) {
            if (!IsPending(owned->second) || PendingIsZarns(t.Path, owned->second, &f.Content)) continue;
            plan.Foreign.push_back(f.Path);
            continue;
        }
        if (CarriesBanner(ReadHead(t.Path))) continue;
        // Replacing a file by the same bytes loses nothing.
        if (t.Size == f.Content.size()) {
            t.Same = fs::sameContent(t.Path, f.Content);
            t.SameKnown = true;
            if (t.Same) continue;
        }
        plan.Foreign.push_back(f.Path);
    }
    return plan;
}

// FolderMaker creates the folders of a run's files, each once, top down.
class FolderMaker {
public:
    FolderMaker(Plan& plan, const std::string& outDir) : plan_(plan), outDir_(outDir) {}

    // Ready makes sure rel's folder exists as a real folder.
    Status Ready(std::string_view rel) {
        const auto slash = rel.rfind('/');
        const std::string_view folder = slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
        if (baseReady_ && folder == last_) return ok();
        if (!baseReady_) {
            // The output folder itself may be a link to a folder; it is the
            // user's choice of where the output goes.
            if (!fs::stat(plan_.Base).isDir) {
                if (auto st = fs::mkdirAll(plan_.Base); !st.ok()) return st;
            }
            baseReady_ = true;
        }
        for (std::size_t at = rel.find('/'); at != std::string_view::npos; at = rel.find('/', at + 1)) {
            const std::string_view prefix = rel.substr(0, at);
            Folder& state = plan_.Folders[prefix];
            if (state == Folder::Real) continue;
            const std::string path = under(plan_.Base, prefix);
            if (state == Folder::Missing && ::mkdir(path.c_str(), 0755) == 0) {
                state = Folder::Real;
                continue;
            }
            if (state == Folder::Missing && errno != EEXIST) return errorf("mkdir {}: {}", path, fs::errnoText(errno));
            // Something holds the name: it must be a folder, and not a link
            // (one may have appeared since the check).
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
                return errorf("{} is a symbolic link; zarn writes only inside the output folder {}", path, outDir_);
            }
            if (!S_ISDIR(st.st_mode)) return errorf("mkdir {}: not a directory", path);
            state = Folder::Real;
        }
        last_ = folder;
        return ok();
    }

private:
    Plan& plan_;
    const std::string& outDir_;
    bool baseReady_ = false;
    std::string_view last_;
};

// keepEarlier carries over the manifest entries of files that are still
// there: an incremental run rewrites only some files, and clean must still
// find the others. Files of this run were looked at by the plan.
void keepEarlier(const Plan& plan, const std::unordered_map<std::string_view, std::size_t>& inRun,
                 const std::map<std::string, std::string>& from, std::map<std::string, std::string>& to) {
    for (const auto& [path, hash] : from) {
        auto it = inRun.find(path);
        const bool there = it != inRun.end() ? plan.Targets[it->second].Regular
                                             : isRegularFile(under(plan.Base, path));
        if (there) to.emplace_hint(to.end(), path, hash);
    }
}

}  // namespace

Result<std::vector<std::string>> CheckOwnership(const std::vector<OutputFile>& files, const std::string& outDir) {
    auto plan = makePlan(files, outDir);
    if (!plan.ok()) return plan.error();
    return std::move(plan->Foreign);
}

Status WriteOwned(const std::vector<OutputFile>& files, const std::string& outDir, bool force) {
    auto planned = makePlan(files, outDir);
    if (!planned.ok()) return planned.error();
    Plan& plan = *planned;
    if (!force && !plan.Foreign.empty()) {
        return errorf("refusing to replace {} file(s) zarn did not write in {}: {} (move them away, or pass --force "
                      "to replace them)",
                      plan.Foreign.size(), outDir, shortList(plan.Foreign));
    }

    std::unordered_map<std::string_view, std::size_t> inRun;
    inRun.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) inRun.emplace(files[i].Path, i);
    Manifest next;
    keepEarlier(plan, inRun, plan.Old.Files, next.Files);
    keepEarlier(plan, inRun, plan.Old.Markers, next.Markers);

    // Which files the run writes, and the fingerprint each will have.
    std::vector<std::string> hashes(files.size());
    bool creates = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& f = files[i];
        if (f.Mode == WriteMode::IfAbsent && plan.Targets[i].Exists) continue;
        hashes[i] = ContentHash(f.Content);
        creates = creates || (!plan.Targets[i].Exists && f.Mode == WriteMode::Replace);
    }
    auto record = [&](Manifest& m, std::size_t i) {
        (files[i].Mode == WriteMode::IfAbsent ? m.Markers : m.Files)[files[i].Path] = hashes[i];
    };

    FolderMaker folders(plan, outDir);
    // New files are created in place, so a run killed part way may leave one
    // half written. The manifest names them before any is created, and the
    // next run replaces them as zarn's own.
    std::string recorded;  // the manifest text on disk when the run started writing
    bool recordedKnown = plan.Old.Found;
    if (plan.Old.Found) recorded = std::move(plan.OldText);
    Status failure;
    std::size_t failedAt = files.size();
    if (creates) {
        Manifest all = next;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (hashes[i].empty()) continue;
            record(all, i);
            if (!plan.Targets[i].Exists && files[i].Mode == WriteMode::Replace) {
                all.Files[files[i].Path].insert(0, kPendingMark);
            }
        }
        std::string text = SerializeManifest(all);
        if (auto st = folders.Ready(kManifestName); !st.ok()) {
            failure = st;
            failedAt = 0;
        } else if (auto st2 = fs::replaceFile(under(plan.Base, kManifestName), text); !st2.ok()) {
            failure = wrap(st2.error(), "recording the generated files");
            failedAt = 0;
        } else {
            recorded = std::move(text);
            recordedKnown = true;
        }
    }

    // Folders first, in order: a folder that cannot be made stops the run
    // at the first file inside it, as a write in order would.
    std::size_t limit = failedAt;
    for (std::size_t i = 0; i < limit; ++i) {
        if (hashes[i].empty()) continue;
        if (auto st = folders.Ready(files[i].Path); !st.ok()) {
            failure = st;
            limit = i;
            break;
        }
    }
    std::vector<char> done(files.size(), 0);
    std::atomic<bool> stop{false};
    struct Failed {
        std::size_t At;
        Status Why;
    };
    auto work = [&](std::size_t from, std::size_t to) -> Failed {
        for (std::size_t i = from; i < to && !stop.load(std::memory_order_relaxed); ++i) {
            const auto& f = files[i];
            const auto& t = plan.Targets[i];
            if (hashes[i].empty()) continue;  // a marker that exists is never replaced
            if (t.Exists && t.Regular && f.Mode == WriteMode::Replace && t.Size == f.Content.size() &&
                (t.SameKnown ? t.Same : fs::sameContent(t.Path, f.Content))) {
                done[i] = 1;  // left alone: downstream builds and watchers see no change
                continue;
            }
            Status st = !t.Exists && f.Mode == WriteMode::Replace ? fs::createFile(t.Path, f.Content)
                                                                   : fs::replaceFile(t.Path, f.Content);
            if (!st.ok()) {
                stop = true;
                return {i, st};
            }
            done[i] = 1;
        }
        return {files.size(), Status()};
    };
    // A large run is written by two threads, each over its half in order
    // (mostly other folders than the other's); the first failure stops
    // both, and the one of the earliest file is the one reported.
    Failed first{files.size(), Status()};
    Failed second{files.size(), Status()};
    const std::size_t half = limit >= kParallelFiles ? limit / 2 : limit;
    std::optional<std::thread> helper;
    if (half < limit) {
        try {
            helper.emplace([&] { second = work(half, limit); });
        } catch (const std::system_error&) {
            // No second thread to be had: this one writes it all.
        }
    }
    first = work(0, helper ? half : limit);
    if (helper) {
        helper->join();
        if (second.At < first.At) first = std::move(second);
    }
    if (first.At < limit) {
        failure = first.Why;
        failedAt = first.At;
    } else {
        failedAt = limit;
    }
    std::vector<std::string> written;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!done[i]) continue;
        written.push_back(files[i].Path);
        record(next, i);
    }

    // The manifest lists what was written even when the run failed part way,
    // so the next run still knows those files as zarn's.
    // After a run that created files, it records them as written; after
    // one that changed nothing, it is left alone.
    Status saved;
    {
        std::string text = SerializeManifest(next);
        if (!recordedKnown || text != recorded) saved = fs::writeFile(under(plan.Base, kManifestName), text);
    }
    if (!failure.ok()) {
        std::vector<std::string> pending;
        // Files the run meant to write but did not, in order; from the
        // failed one on, markers that exist are named too.
        for (std::size_t j = 0; j < files.size(); ++j)
            if (!done[j] && (j >= failedAt || !hashes[j].empty())) pending.push_back(files[j].Path);
        std::string msg = failure.error().message();
        msg += written.empty() ? "; no file was written"
                               : fmt::format("; written: {} of {} file(s) ({})", written.size(), files.size(),
                                             shortList(written));
        msg += "; not written: " + shortList(pending);
        return Error(std::move(msg));
    }
    if (!saved.ok()) return wrap(saved.error(), "recording the generated files");
    return ok();
}

Manifest LoadManifest(const std::string& outDir) { return loadManifest(outDir, nullptr); }

}  // namespace zarn::emitter
