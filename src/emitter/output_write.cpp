// Writing a run under the output folder: folders made once each, files
// created, replaced or left alone, left-overs removed, the manifest kept
// true to what is on disk at every step.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "emitter/output.h"
#include "emitter/output_detail.h"
#include "support/fsutil.h"
#include "support/namehash.h"

namespace zarn::emitter {
using namespace detail;
namespace {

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

// Failed names the first file a write could not write, and why (At is
// the number of files when none failed).
struct Failed {
    std::size_t At;
    Status Why;
};

// writeFiles writes files[0, limit) whose hash is set into the folders the
// plan readied, marking each written (or left alone, holding its bytes) in
// done. A file that already holds exactly its bytes is left alone, so
// downstream builds and watchers see no change.
Failed writeFiles(const std::vector<OutputFile>& files, const Plan& plan, const std::vector<std::string>& hashes,
                  std::size_t limit, std::vector<char>& done) {
    std::atomic<bool> stop{false};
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
    return first;
}

// partlyWritten is the error of a run that failed part way: the cause,
// then the files that were written and those that were not (from the
// failed one on, markers that exist are named too).
Error partlyWritten(const Error& cause, const std::vector<OutputFile>& files, const std::vector<char>& done,
                    const std::vector<std::string>& hashes, std::size_t failedAt) {
    std::vector<std::string> written, pending;
    for (std::size_t j = 0; j < files.size(); ++j) {
        if (done[j]) written.push_back(files[j].Path);
        else if (j >= failedAt || !hashes[j].empty()) pending.push_back(files[j].Path);
    }
    std::string msg = cause.message();
    msg += written.empty() ? "; no file was written"
                           : fmt::format("; written: {} of {} file(s) ({})", written.size(), files.size(),
                                         shortList(written));
    msg += "; not written: " + shortList(pending);
    return Error(std::move(msg));
}

}  // namespace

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
    if (Failed first = writeFiles(files, plan, hashes, limit, done); first.At < limit) {
        failure = first.Why;
        failedAt = first.At;
    } else {
        failedAt = limit;
    }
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
        return partlyWritten(failure.error(), files, done, hashes, failedAt);
    }
    if (!saved.ok()) return wrap(saved.error(), "recording the generated files");
    if (!removing.ok()) return removing.error();
    return report;
}

}  // namespace zarn::emitter
