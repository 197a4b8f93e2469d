#include "emitter/output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>
#include <xxhash.h>

#include "emitter/text.h"
#include "support/fsutil.h"
#include "support/goquote.h"
#include "support/jsonreader.h"
#include "support/jsonwriter.h"
#include "support/namehash.h"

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

// ManifestEntry is one entry of the manifest a run writes: views into the
// run's files, their fingerprints and the earlier manifest, which all
// outlive it.
struct ManifestEntry {
    std::string_view path;
    std::string_view hash;
    bool pending = false;  // recorded behind kPendingMark
};

// A manifest being written: each section sorted by path, as the text is.
struct NextManifest {
    std::vector<ManifestEntry> files, markers;
};

// manifestText is a manifest's exact text: keys in byte order, two spaces
// of indentation, a newline at the end.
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

}  // namespace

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

namespace {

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

namespace {

// What the check found on disk, kept for the write that follows.
enum class Folder : std::uint8_t { Missing, Real, Link, Other };

struct Target {
    std::string Path;          // the file's path under the output folder, for messages
    std::string Name;          // its last element
    int Dir = -1;              // its folder, once open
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
    fs::Tree Tree;     // the output folder, when it exists
    bool Open = false;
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

// lookFolders checks the folders between the output folder and rel once
// each; it tells whether rel's folder exists (as something), and fails when
// one of them is a symbolic link.
Result<bool> lookFolders(Plan& plan, const std::string& outDir, std::string_view rel) {
    std::size_t slash = rel.find('/');
    while (slash != std::string_view::npos) {
        const std::string_view prefix = rel.substr(0, slash);
        auto [it, fresh] = plan.Folders.try_emplace(prefix, Folder::Missing);
        if (fresh) {
            // Looked at in the folder above it, which was found a real one.
            auto at = plan.Tree.place(prefix, false);
            if (!at.ok()) return at.error();
            switch (fs::entryAt(at->dir, at->name.c_str()).kind) {
                case fs::Kind::Missing: break;
                case fs::Kind::Link: it->second = Folder::Link; break;
                case fs::Kind::Folder: it->second = Folder::Real; break;
                default: it->second = Folder::Other; break;
            }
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
    if (auto tree = fs::Tree::open(outDir, false); tree.ok()) {
        plan.Tree = std::move(*tree);
        plan.Open = true;
        plan.Old = loadManifest(plan.Tree, &plan.OldText);
    }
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
        t.Name = std::string(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
        if (!plan.Open) continue;  // no output folder yet: every file is new
        bool folderExists = lastFolderExists;
        if (i == 0 || folder != lastFolder) {
            auto seen = lookFolders(plan, outDir, rel);
            if (!seen.ok()) return seen.error();
            folderExists = *seen;
            lastFolder = folder;
            lastFolderExists = folderExists;
        }
        if (!folderExists) continue;  // a new file
        int err = 0;
        const int dir = plan.Tree.folder(folder, false, err);
        if (dir < 0) {
            // A link swapped in since the folders were looked at is refused;
            // anything else in the way is met, and named, by the write.
            if (err != ELOOP) continue;
            auto at = plan.Tree.place(f.Path, false);
            if (!at.ok()) return at.error();
            return errorf("{} moved while zarn looked at it", plan.Tree.shown(folder));
        }
        const fs::EntryInfo entry = fs::entryAt(dir, t.Name.c_str());
        if (entry.kind == fs::Kind::Missing) continue;  // a new file
        t.Dir = dir;
        t.Exists = true;
        t.Regular = entry.kind == fs::Kind::Regular;
        t.Size = entry.size;
        if (f.Mode == WriteMode::IfAbsent) continue;  // never replaced
        if (!t.Regular) {
            plan.Foreign.push_back(f.Path);
            continue;
        }
        if (auto owned = plan.Old.Files.find(f.Path); owned != plan.Old.Files.end()) {
            if (!IsPending(owned->second) || PendingIsZarns(dir, t.Name, owned->second, &f.Content)) continue;
            plan.Foreign.push_back(f.Path);
            continue;
        }
        if (CarriesBanner(ReadHead(dir, t.Name))) continue;
        // Replacing a file by the same bytes loses nothing.
        if (t.Size == f.Content.size()) {
            t.Same = fs::sameContentAt(dir, t.Name.c_str(), f.Content);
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

    // Ready makes sure rel's folder exists as a real folder, and gives it.
    Result<int> Ready(std::string_view rel) {
        const auto slash = rel.rfind('/');
        const std::string_view folder = slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
        if (lastFd_ >= 0 && folder == last_) return lastFd_;
        if (!plan_.Open) {
            // The output folder itself may be a link to a folder; it is the
            // user's choice of where the output goes.
            auto tree = fs::Tree::open(outDir_, true);
            if (!tree.ok()) return tree.error();
            plan_.Tree = std::move(*tree);
            plan_.Open = true;
        }
        for (std::size_t at = rel.find('/'); at != std::string_view::npos; at = rel.find('/', at + 1)) {
            const std::string_view prefix = rel.substr(0, at);
            Folder& state = plan_.Folders[prefix];
            if (state == Folder::Real) continue;
            // Made and looked at in the folder above, which is real by now.
            auto place = plan_.Tree.place(prefix, false);
            if (!place.ok()) return place.error();
            const std::string path = under(plan_.Base, prefix);
            if (state == Folder::Missing && ::mkdirat(place->dir, place->name.c_str(), 0755) == 0) {
                state = Folder::Real;
                made_.emplace_back(prefix);
                continue;
            }
            if (state == Folder::Missing && errno != EEXIST) return errorf("mkdir {}: {}", path, fs::errnoText(errno));
            // Something holds the name: it must be a folder, and not a link
            // (one may have appeared since the check).
            const fs::Kind kind = fs::entryAt(place->dir, place->name.c_str()).kind;
            if (kind == fs::Kind::Link)
                return errorf("{} is a symbolic link; zarn writes only inside the output folder {}", path, outDir_);
            if (kind != fs::Kind::Folder) return errorf("mkdir {}: not a directory", path);
            state = Folder::Real;
        }
        // Opened through the folders above it: a link swapped in since is
        // refused here, and what is written below goes where was checked.
        auto place = plan_.Tree.place(rel, false);
        if (!place.ok()) return place.error();
        last_ = folder;
        lastFd_ = place->dir;
        return lastFd_;
    }

    // RemoveEmpty takes away the folders this run made that are still
    // empty, innermost first: after a failed run they would only be litter.
    // rmdir removes nothing else, so a file put there meanwhile stays.
    void RemoveEmpty() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) (void)plan_.Tree.removeFolder(*it);
    }

private:
    Plan& plan_;
    const std::string& outDir_;
    std::string_view last_;
    int lastFd_ = -1;
    std::vector<std::string> made_;  // in the order made, parents first
};

// Listings tells whether files below a folder are regular files, from one
// listing of each folder they are in rather than one look-up per file: an
// incremental run of a large tree asks about thousands of files it keeps.
class Listings {
public:
    explicit Listings(fs::Tree& tree) : tree_(tree) {}

    bool regular(std::string_view rel) {
        const auto slash = rel.rfind('/');
        const std::string_view folder = slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
        const std::string_view name = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
        auto [it, fresh] = folders_.try_emplace(std::string(folder));
        if (fresh) list(it->second, folder);
        const Listing& l = it->second;
        // A file behind a symbolic link stays recorded: zarn neither looks
        // nor writes there, and the link may yet become a folder again.
        if (!l.listed) return l.linked;
        auto kind = l.kinds.find(name);
        if (kind == l.kinds.end()) return false;
        // Some file systems leave the kind to a look-up of its own.
        if (kind->second != DT_UNKNOWN) return kind->second == DT_REG;
        return fs::entryAt(l.fd, std::string(name).c_str()).kind == fs::Kind::Regular;
    }

private:
    struct Listing {
        bool listed = false;
        bool linked = false;  // not listed: a link is on the way
        int fd = -1;  // the folder, owned by the tree
        std::string names;  // every name, each followed by a NUL
        NameMap<unsigned char> kinds;  // name (a view into names) -> d_type
    };

    void list(Listing& l, std::string_view folder) {
        int err = 0;
        l.fd = tree_.folder(folder, false, err);
        l.linked = l.fd < 0 && err == ELOOP;
        if (l.fd < 0) return;
        // A descriptor of its own, so reading the listing moves no other.
        const int own = ::openat(l.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* d = own < 0 ? nullptr : ::fdopendir(own);
        if (d == nullptr) {
            if (own >= 0) ::close(own);
            return;
        }
        std::vector<std::pair<std::size_t, unsigned char>> entries;  // name offset, kind
        while (const dirent* e = ::readdir(d)) {
            entries.emplace_back(l.names.size(), e->d_type);
            l.names.append(e->d_name);
            l.names.push_back('\0');
        }
        ::closedir(d);
        // The names are all in place now, so views into them stay valid.
        l.kinds.reserve(entries.size());
        for (const auto& [at, kind] : entries) l.kinds.emplace(std::string_view(l.names.c_str() + at), kind);
        l.listed = true;
    }

    fs::Tree& tree_;
    std::unordered_map<std::string, Listing> folders_;
};

// keepEarlier carries over the manifest entries of files that are still
// there: an incremental run rewrites only some files, and clean must still
// find the others. Files of this run were looked at by the plan.
std::vector<ManifestEntry> keepEarlier(const Plan& plan, const std::unordered_map<std::string_view, std::size_t>& inRun,
                                       const std::map<std::string, std::string>& from, Listings& listings) {
    std::vector<ManifestEntry> kept;
    kept.reserve(from.size());
    for (const auto& [path, hash] : from) {
        auto it = inRun.find(path);
        const bool there = it != inRun.end() ? plan.Targets[it->second].Regular : listings.regular(path);
        if (there) kept.push_back({path, hash});
    }
    return kept;
}

// overlay lays a run's entries over the kept ones: an entry of the run
// takes the place of a kept entry of the same path. Both come sorted.
std::vector<ManifestEntry> overlay(const std::vector<ManifestEntry>& kept, const std::vector<ManifestEntry>& run) {
    std::vector<ManifestEntry> out;
    out.reserve(kept.size() + run.size());
    std::size_t k = 0;
    for (const ManifestEntry& r : run) {
        while (k < kept.size() && kept[k].path < r.path) out.push_back(kept[k++]);
        if (k < kept.size() && kept[k].path == r.path) ++k;
        out.push_back(r);
    }
    out.insert(out.end(), kept.begin() + static_cast<std::ptrdiff_t>(k), kept.end());
    return out;
}

// Leftovers finds the files a whole run leaves over: entries of the earlier
// manifest that the run does not write. Of those, a file counts only while
// it still holds what zarn wrote there; one changed since stays, as does one
// behind a symbolic link or one that names, on a case-insensitive file
// system, a file of this run.
class Leftovers {
public:
    // inRun holds the path of every file the run writes.
    Leftovers(fs::Tree& tree, const std::unordered_map<std::string_view, std::size_t>& inRun)
        : tree_(tree), inRun_(inRun) {}

    bool zarns(std::string_view rel, std::string_view hash, bool marker) {
        if (inRun_.count(rel) != 0) return false;
        if (folded_.empty()) {
            folded_.reserve(inRun_.size());
            for (const auto& [path, at] : inRun_) folded_.insert(FoldPath(path));
        }
        if (folded_.count(FoldPath(rel)) != 0) return false;
        // Behind a symbolic link, or gone: not a file zarn may remove.
        auto at = tree_.place(rel, false);
        if (!at.ok()) return false;
        if (!marker && IsPending(hash)) return PendingIsZarns(at->dir, at->name, hash, nullptr);
        return fs::readRegularFileAt(at->dir, at->name.c_str(), text_, at->name).ok() && HashMatches(text_, hash);
    }

private:
    fs::Tree& tree_;
    std::string text_;  // one buffer for every file read
    const std::unordered_map<std::string_view, std::size_t>& inRun_;
    std::unordered_set<std::string> folded_;  // the run's paths, folded; made when first needed
};

// removeLeftovers removes, after a whole run has written its files, the
// files it leaves over; their entries leave `kept`, and the folders the
// removals leave empty go too, innermost first (the output folder stays).
Status removeLeftovers(fs::Tree& tree, Leftovers& leftovers, std::vector<ManifestEntry>& keptFiles,
                       std::vector<ManifestEntry>& keptMarkers, std::vector<std::string>& removed) {
    std::vector<std::string> folders;
    Status failure;
    auto remove = [&](const ManifestEntry& e, bool marker) {
        if (!failure.ok() || !leftovers.zarns(e.path, e.hash, marker)) return false;
        // In the folder the file was read in: the tree opened it without
        // following a link and keeps it open.
        auto at = tree.place(e.path, false);
        if (!at.ok()) {
            failure = wrap(at.error(), "removing {}, which this run no longer writes", tree.shown(e.path));
            return false;
        }
        if (::unlinkat(at->dir, at->name.c_str(), 0) != 0 && errno != ENOENT) {
            failure = errorf("removing {}, which this run no longer writes: {}", tree.shown(e.path),
                             fs::errnoText(errno));
            return false;
        }
        removed.emplace_back(e.path);
        for (auto slash = e.path.rfind('/'); slash != std::string_view::npos && slash > 0;
             slash = e.path.rfind('/', slash - 1))
            folders.emplace_back(e.path.substr(0, slash));
        return true;
    };
    std::erase_if(keptFiles, [&](const ManifestEntry& e) { return remove(e, false); });
    std::erase_if(keptMarkers, [&](const ManifestEntry& e) { return remove(e, true); });
    std::sort(removed.begin(), removed.end());
    // A folder sorts after every folder it holds, so removing in reverse
    // order empties the inner ones first; rmdir takes only empty ones.
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) (void)tree.removeFolder(*it);
    return failure;
}

// folderOf gives the folder part of a relative path ("" for the top).
std::string_view folderOf(std::string_view rel) {
    const auto slash = rel.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
}

// sweepTemporaries removes the temporary files a killed run left behind
// (see fs::IsTempName) from the folders this run writes in and the earlier
// manifest names; the run holds the output folder's lock, so no other run is
// writing one of them now. A link or folder of such a name stays.
void sweepTemporaries(Plan& plan, const std::vector<OutputFile>& files) {
    if (!plan.Open) return;
    std::unordered_set<std::string_view> folders{std::string_view()};
    for (const auto& f : files) folders.insert(folderOf(f.Path));
    for (const auto* section : {&plan.Old.Files, &plan.Old.Markers})
        for (const auto& [path, hash] : *section) folders.insert(folderOf(path));
    fs::Tree& tree = plan.Tree;
    std::vector<std::string> stale;
    for (std::string_view folder : folders) {
        int err = 0;
        const int dir = tree.folder(folder, false, err);
        if (dir < 0) continue;
        const int own = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* d = own < 0 ? nullptr : ::fdopendir(own);
        if (d == nullptr) {
            if (own >= 0) ::close(own);
            continue;
        }
        stale.clear();
        while (const dirent* e = ::readdir(d))
            if (fs::IsTempName(e->d_name)) stale.emplace_back(e->d_name);
        ::closedir(d);
        for (const auto& name : stale)
            if (fs::entryAt(dir, name.c_str()).kind == fs::Kind::Regular) (void)::unlinkat(dir, name.c_str(), 0);
    }
}

}  // namespace

Result<Ownership> CheckOwnership(const std::vector<OutputFile>& files, const std::string& outDir, Coverage coverage) {
    auto plan = makePlan(files, outDir);
    if (!plan.ok()) return plan.error();
    Ownership found;
    found.Foreign = std::move(plan->Foreign);
    if (plan->Open && coverage == Coverage::Whole && (!plan->Old.Files.empty() || !plan->Old.Markers.empty())) {
        std::unordered_map<std::string_view, std::size_t> inRun;
        inRun.reserve(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) inRun.emplace(files[i].Path, i);
        Leftovers leftovers(plan->Tree, inRun);
        for (const auto& [section, marker] : {std::pair{&plan->Old.Files, false}, std::pair{&plan->Old.Markers, true}}) {
            for (const auto& [path, hash] : *section)
                if (leftovers.zarns(path, hash, marker)) found.Leftovers.push_back(path);
        }
        std::sort(found.Leftovers.begin(), found.Leftovers.end());
    }
    return found;
}

Result<WriteReport> WriteOwned(const std::vector<OutputFile>& files, const std::string& outDir, bool force,
                               Coverage coverage) {
    auto planned = makePlan(files, outDir);
    if (!planned.ok()) return planned.error();
    Plan& plan = *planned;
    if (!force && !plan.Foreign.empty()) {
        return errorf("refusing to replace {} file(s) zarn did not write in {}: {} (move them away, or pass --force "
                      "to replace them)",
                      plan.Foreign.size(), outDir, shortList(plan.Foreign));
    }

    sweepTemporaries(plan, files);

    std::unordered_map<std::string_view, std::size_t> inRun;
    inRun.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) inRun.emplace(files[i].Path, i);
    Listings listings(plan.Tree);
    std::vector<ManifestEntry> keptFiles = keepEarlier(plan, inRun, plan.Old.Files, listings);
    std::vector<ManifestEntry> keptMarkers = keepEarlier(plan, inRun, plan.Old.Markers, listings);

    // Which files the run writes, and the fingerprint each will have.
    std::vector<std::string> hashes(files.size());
    bool creates = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& f = files[i];
        if (f.Mode == WriteMode::IfAbsent && plan.Targets[i].Exists) continue;
        hashes[i] = ContentHash(f.Content);
        creates = creates || (!plan.Targets[i].Exists && f.Mode == WriteMode::Replace);
    }
    // The run's files by path, each section apart: the order of the text.
    std::vector<std::size_t> byPath;
    byPath.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!hashes[i].empty()) byPath.push_back(i);
    std::sort(byPath.begin(), byPath.end(), [&](std::size_t a, std::size_t b) {
        return std::string_view(files[a].Path) < std::string_view(files[b].Path);
    });
    // manifestOf lays the run's files that `take` accepts over what was
    // kept; pending marks the new files recorded before they are written.
    auto manifestOf = [&](auto take, bool pending) {
        NextManifest m;
        std::vector<ManifestEntry> runFiles, runMarkers;
        for (std::size_t i : byPath) {
            if (!take(i)) continue;
            const bool marker = files[i].Mode == WriteMode::IfAbsent;
            (marker ? runMarkers : runFiles)
                .push_back({files[i].Path, hashes[i], pending && !marker && !plan.Targets[i].Exists});
        }
        m.files = overlay(keptFiles, runFiles);
        m.markers = overlay(keptMarkers, runMarkers);
        return manifestText(m);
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
        std::string text = manifestOf([](std::size_t) { return true; }, true);
        if (auto root = folders.Ready(kManifestName); !root.ok()) {
            failure = root.error();
            failedAt = 0;
        } else if (auto st2 = fs::replaceFileAt(*root, kManifestName, text, under(plan.Base, kManifestName));
                   !st2.ok()) {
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
        auto dir = folders.Ready(files[i].Path);
        if (!dir.ok()) {
            failure = dir.error();
            limit = i;
            break;
        }
        plan.Targets[i].Dir = *dir;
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
                (t.SameKnown ? t.Same : fs::sameContentAt(t.Dir, t.Name.c_str(), f.Content))) {
                done[i] = 1;  // left alone: downstream builds and watchers see no change
                continue;
            }
            Status st = !t.Exists && f.Mode == WriteMode::Replace
                            ? fs::createFileAt(t.Dir, t.Name.c_str(), f.Content, t.Path)
                            : fs::replaceFileAt(t.Dir, t.Name.c_str(), f.Content, t.Path);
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
    for (std::size_t i = 0; i < files.size(); ++i)
        if (done[i]) written.push_back(files[i].Path);

    // Left-over files go once everything is written, and before the
    // manifest stops naming them: a run stopped in between leaves entries of
    // files that are gone, which the next run drops.
    WriteReport report;
    Status removing;
    if (failure.ok() && coverage == Coverage::Whole) {
        Leftovers leftovers(plan.Tree, inRun);
        removing = removeLeftovers(plan.Tree, leftovers, keptFiles, keptMarkers, report.Removed);
    }

    // The manifest lists what was written even when the run failed part way,
    // so the next run still knows those files as zarn's.
    // After a run that created files, it records them as written; after
    // one that changed nothing, it is left alone.
    Status saved;
    {
        std::string text = manifestOf([&](std::size_t i) { return done[i] != 0; }, false);
        if (!recordedKnown || text != recorded) {
            auto root = folders.Ready(kManifestName);
            saved = root.ok() ? fs::replaceFileAt(*root, kManifestName, text, under(plan.Base, kManifestName))
                              : Status(root.error());
        }
    }
    if (!failure.ok()) {
        folders.RemoveEmpty();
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
    if (!removing.ok()) return removing.error();
    return report;
}

Manifest LoadManifest(const std::string& outDir) {
    auto tree = fs::Tree::open(outDir, false);
    return tree.ok() ? loadManifest(*tree, nullptr) : Manifest();
}

Manifest LoadManifest(fs::Tree& tree) { return loadManifest(tree, nullptr); }

}  // namespace zarn::emitter
