// Rendering part of a run on a second thread. A backend whose steps read the
// contract index only may render some of them aside, each into a StagedSink
// of its own, and replay the staged files into the run's sink afterwards, in
// the order of a serial render: the run's sink then sees the same files, the
// same refusals and the same errors as if every step had written to it
// directly.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "contract/ast.h"
#include "emitter/emitter.h"
#include "emitter/sink.h"

namespace zarn::emitter {

// StagedSink keeps the files a part of a render writes, each under the step
// that was current when it was written. It refuses nothing: the run's sink
// judges every file when it is replayed.
class StagedSink final : public OutputSink {
public:
    // Step starts a step: kind alone, or "<kind> for <subject>" when a
    // subject is given. Both texts must outlive the sink.
    void Step(std::string_view kind, std::string_view subject = {}) { steps_.push_back({kind, subject}); }

    Status Write(std::string_view path, std::string content) override {
        return add(path, std::move(content), WriteMode::Replace);
    }
    Status WriteIfAbsent(std::string_view path, std::string content) override {
        return add(path, std::move(content), WriteMode::IfAbsent);
    }

    // Replay writes the staged files into sink in the order they were
    // written, and stops at the first the sink refuses with that error
    // wrapped in its step's name, as the step would have.
    Status Replay(OutputSink& sink);

private:
    struct StepName {
        std::string_view kind, subject;
    };
    struct Staged {
        OutputFile file;
        std::size_t step;
    };
    Status add(std::string_view path, std::string content, WriteMode mode);

    std::vector<StepName> steps_;
    std::vector<Staged> files_;
};

// Aside runs a piece of work on a second thread when one can be had, and
// right away on this one otherwise. Join (or the destructor) waits for it.
class Aside {
public:
    explicit Aside(std::function<void()> work);
    ~Aside() { Join(); }
    Aside(const Aside&) = delete;
    Aside& operator=(const Aside&) = delete;
    void Join();

private:
    std::optional<std::thread> thread_;
};

// A SharedStep renders files for the whole contract; a ModuleStep renders
// the files of one module. The name is what an error is wrapped in:
// "<name>" for a shared step, "<name> for <module>" for a module step.
struct SharedStep {
    std::string_view name;
    std::function<Status(OutputSink&)> render;
};
struct ModuleStep {
    std::string_view name;
    std::function<Status(const ast::Module&, OutputSink&)> render;
};

// RenderAround renders `first`, then every module step for each selected
// module in turn, then `last`, into sink in that order, and stops at the
// first failure, as a serial render would. The two shared steps render
// aside while the module steps render here, so they must only read what
// the module steps do not change (such as the contract index's scratch
// space).
Status RenderAround(const ast::AST& contract, const ModuleSelection& selection, const SharedStep& first,
                    std::span<const ModuleStep> modules, const SharedStep& last, OutputSink& sink);

}  // namespace zarn::emitter
