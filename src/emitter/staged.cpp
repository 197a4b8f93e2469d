/*
 * Holds rendered files back so that two threads can produce them while the run's sink receives
 * them in serial order. RenderAround gives the shared steps to an Aside, runs the module steps on
 * the calling thread, joins, and then replays three StagedSinks one after another.
 */
#include "emitter/staged.h"

#include <system_error>

namespace zarn::emitter {

Status StagedSink::add(std::string_view path, std::string content, WriteMode mode) {
    // A file added before any Step gets an unnamed step, which keeps size() - 1 from wrapping
    // around; Replay returns its error unwrapped.
    if (steps_.empty()) steps_.push_back({});
    files_.push_back({{std::string(path), std::move(content), mode}, steps_.size() - 1});
    return ok();
}

Status StagedSink::Replay(OutputSink& sink) {
    // Contents are moved out as they are replayed, so one sink's files can be replayed only once.
    for (auto& [file, step] : files_) {
        Status st = file.Mode == WriteMode::IfAbsent ? sink.WriteIfAbsent(file.Path, std::move(file.Content))
                                                     : sink.Write(file.Path, std::move(file.Content));
        if (st.ok()) continue;
        const StepName& name = steps_[step];
        if (name.kind.empty()) return st;
        if (name.subject.empty()) return wrap(st.error(), "{}", name.kind);
        return wrap(st.error(), "{} for {}", name.kind, name.subject);
    }
    files_.clear();
    return ok();
}

Aside::Aside(std::function<void()> work) {
    try {
        // The work is copied, not moved, so it can still be called below when no thread starts.
        thread_.emplace(work);
    } catch (const std::system_error&) {
        work();  // no second thread to be had
    }
}

void Aside::Join() {
    if (thread_ && thread_->joinable()) thread_->join();
}

Status RenderAround(const ast::AST& contract, const ModuleSelection& selection, const SharedStep& first,
                    std::span<const ModuleStep> modules, const SharedStep& last, OutputSink& sink) {
    StagedSink before, each, after;
    Status beforeDone, afterDone;
    before.Step(first.name);
    after.Step(last.name);
    // Declared after the sinks and statuses it writes to, so its destructor joins before they go
    // away, even when a module step throws.
    Aside aside([&] {
        beforeDone = first.render(before);
        afterDone = last.render(after);
    });
    Status eachDone = [&]() -> Status {
        for (const ast::Module* module : selection.selected(contract)) {
            for (const ModuleStep& step : modules) {
                each.Step(step.name, module->Name);
                if (auto st = step.render(*module, each); !st.ok())
                    return wrap(st.error(), "{} for {}", step.name, module->Name);
            }
        }
        return ok();
    }();
    aside.Join();
    // Each part's files are replayed before its render error is examined, so a refusal of an
    // earlier file is reported first.
    if (auto st = before.Replay(sink); !st.ok()) return st;
    if (!beforeDone.ok()) return wrap(beforeDone.error(), "{}", first.name);
    if (auto st = each.Replay(sink); !st.ok()) return st;
    if (!eachDone.ok()) return eachDone;
    if (auto st = after.Replay(sink); !st.ok()) return st;
    if (!afterDone.ok()) return wrap(afterDone.error(), "{}", last.name);
    return ok();
}

}  // namespace zarn::emitter
