/*
 * Collects generated files in memory and writes a list of them to disk, with one path rule applied
 * on both sides. A file given to MemorySink passes CheckOutputPath, then a case-folded duplicate
 * check, before it is recorded. WriteFiles checks each path again, since it accepts any list and
 * MemorySink's own can be changed through Files(). The positions stored in index_ and folded_
 * point into files_ and steps_, so all four must grow together.
 */
#include "emitter/sink.h"

#include "emitter/output.h"
#include "emitter/text.h"
#include "support/fsutil.h"
#include "support/goquote.h"

namespace zarn::emitter {

Status CheckOutputPath(std::string_view path) {
    if (path.empty()) return Error("empty output path");
    if (path.front() == '/') return errorf("output path {} is absolute", quote(path));
    if (path.find('\0') != std::string_view::npos) return errorf("output path {} holds a NUL byte", quote(path));
    std::size_t start = 0;
    // The bound includes size() so that a trailing slash gives one last empty part: for "a/" start
    // reaches 2, equal to the size, and the path is refused. For "a" start becomes 2, past the
    // size of 1, and the loop ends.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return errorf("output path {} leaves the output folder or is not clean", quote(path));
        start = end + 1;
    }
    if (path == kManifestName) return errorf("output path {} is reserved for zarn's record of its files", quote(path));
    if (IsLockName(path)) return errorf("output path {} is reserved for zarn's lock on the output folder", quote(path));
    return ok();
}

std::string FoldPath(std::string_view path) { return UnicodeLower(path); }

Status MemorySink::add(std::string_view path, std::string content, WriteMode mode) {
    if (auto st = CheckOutputPath(path); !st.ok()) return st;
    std::string key = FoldPath(path);
    auto folded = folded_.find(key);
    if (folded != folded_.end()) {
        const std::string& earlier = files_[folded->second].Path;
        if (collision_.empty()) {
            collision_ = std::string(path);
            collidedWith_ = earlier;
        }
        // Who wrote each side, where the steps were named.
        const std::string& first = steps_[folded->second];
        const std::string by =
            first.empty() || step_.empty() ? "" : first == step_ ? ", both by " + step_ : ", by " + first + " and by " + step_;
        if (earlier == path) return errorf("two generated files would be written to {}{}", quote(path), by);
        return errorf("two generated files would be written to {} and {}, one file on case-insensitive file systems{}",
                      quote(earlier), quote(path), by);
    }
    // Both maps store files_.size() before the push_back, which is the position the new file is
    // about to take.
    folded_.emplace(std::move(key), files_.size());
    auto it = index_.emplace(std::string(path), files_.size()).first;
    files_.push_back({it->first, std::move(content), mode});
    steps_.push_back(step_);
    return ok();
}

std::map<std::string, std::string> MemorySink::Tree() const {
    std::map<std::string, std::string> out;
    for (const auto& f : files_) out.emplace(f.Path, f.Content);
    return out;
}

// Matches the exact spelling, not the folded one. The pointer leads into files_, so a later write
// that reallocates the vector leaves it dangling.
const std::string* MemorySink::Find(std::string_view path) const {
    auto it = index_.find(std::string(path));
    return it == index_.end() ? nullptr : &files_[it->second].Content;
}

Status WriteFiles(const std::vector<OutputFile>& files, const std::string& outDir) {
    auto tree = fs::Tree::open(outDir, true);
    if (!tree.ok()) return tree.error();
    for (const auto& f : files) {
        if (auto st = CheckOutputPath(f.Path); !st.ok()) return st;
        auto at = tree->place(f.Path, true);
        if (!at.ok()) return at.error();
        // Whatever kind of entry holds the name counts as present, not just a regular file.
        if (f.Mode == WriteMode::IfAbsent && fs::entryAt(at->dir, at->name.c_str()).kind != fs::Kind::Missing) continue;
        if (auto st = fs::replaceFileAt(at->dir, at->name.c_str(), f.Content, tree->shown(f.Path)); !st.ok())
            return st;
    }
    return ok();
}

}  // namespace zarn::emitter
