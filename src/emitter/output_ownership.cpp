// Which files of a run zarn may replace: one look at every target and the
// folders above it, sorting out what belongs to the user.
#include <algorithm>
#include <cerrno>
#include <string>

#include "emitter/output.h"
#include "emitter/output_detail.h"
#include "support/fsutil.h"

namespace zarn::emitter {
using namespace detail;

namespace detail {

std::string shortList(const std::vector<std::string>& paths) {
    std::string out;
    for (std::size_t i = 0; i < paths.size() && i < kNamesShown; ++i) {
        if (i > 0) out += ", ";
        out += paths[i];
    }
    if (paths.size() > kNamesShown) out += fmt::format(" and {} more", paths.size() - kNamesShown);
    return out;
}

std::string under(const std::string& base, std::string_view rel) {
    if (base == ".") return std::string(rel);
    std::string out;
    out.reserve(base.size() + 1 + rel.size());
    out += base;
    if (base != "/") out.push_back('/');
    out += rel;
    return out;
}

}  // namespace detail

namespace {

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

}  // namespace

namespace detail {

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

}  // namespace detail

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

}  // namespace zarn::emitter
