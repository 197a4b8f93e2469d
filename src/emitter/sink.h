// The output sink: the one way generated files leave an emitter. Emitters
// render each file whole and hand it to the sink under a path relative to
// the output folder; what that means (record it for a later write, record
// only its path for a dry run, keep it for a test) is the sink's business.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/error.h"

namespace zarn::emitter {

enum class WriteMode {
    Replace,   // the file is replaced by every run
    IfAbsent,  // a marker the application may extend: written only when missing
};

struct OutputFile {
    std::string Path;  // relative to the output folder, "/"-separated
    std::string Content;
    WriteMode Mode = WriteMode::Replace;
};

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Write takes one whole generated file. The path is relative to the
    // output folder, with "/" separators; it fails for a path that is empty,
    // absolute, has an empty, "." or ".." element, holds a NUL byte, names
    // zarn's own record of the output (.zarn-manifest.json), or was already
    // written in this run, also in another letter case (two files would be
    // one).
    virtual Status Write(std::string_view path, std::string content) = 0;
    // WriteIfAbsent takes a marker file that is written only where no file of
    // that name exists yet.
    virtual Status WriteIfAbsent(std::string_view path, std::string content) = 0;
    // Step names what writes the files that follow ("the go backend"), so a
    // refusal can say who wrote both sides of it; a sink may ignore it.
    virtual void Step(std::string_view name) { (void)name; }
};

// CheckOutputPath is the path rule every sink applies.
Status CheckOutputPath(std::string_view path);

// MemorySink keeps every file, in the order written. The pipeline renders a
// whole run into one before anything touches the disk; tests read it back.
class MemorySink final : public OutputSink {
public:
    Status Write(std::string_view path, std::string content) override {
        return add(path, std::move(content), WriteMode::Replace);
    }
    Status WriteIfAbsent(std::string_view path, std::string content) override {
        return add(path, std::move(content), WriteMode::IfAbsent);
    }

    void Step(std::string_view name) override { step_ = name; }

    const std::vector<OutputFile>& Files() const { return files_; }
    std::vector<OutputFile>& Files() { return files_; }
    // Tree maps each path to its content (for tests).
    std::map<std::string, std::string> Tree() const;
    // Find gives the content written under path, or nullptr.
    const std::string* Find(std::string_view path) const;
    // Collision is the path of the first write refused because an earlier
    // file of the run already took it (empty when none was).
    const std::string& Collision() const { return collision_; }
    // CollidedWith is the earlier path the collision met: the same path, or
    // one that differs from it only in letter case.
    const std::string& CollidedWith() const { return collidedWith_; }

private:
    Status add(std::string_view path, std::string content, WriteMode mode);

    std::vector<OutputFile> files_;
    std::vector<std::string> steps_;  // per file: the step that wrote it ("" when none was named)
    std::string step_;
    std::unordered_map<std::string, std::size_t> index_;
    // Paths folded to lower case: two names that differ only in case are one
    // file on case-insensitive file systems.
    std::unordered_map<std::string, std::size_t> folded_;
    std::string collision_;
    std::string collidedWith_;
};

// FoldPath is the key under which two output paths name one file on a
// case-insensitive file system.
std::string FoldPath(std::string_view path);


// WriteFiles writes recorded files under outDir: folders 0755, files 0644,
// each file replaced atomically; IfAbsent files only where none exists.
Status WriteFiles(const std::vector<OutputFile>& files, const std::string& outDir);

}  // namespace zarn::emitter
