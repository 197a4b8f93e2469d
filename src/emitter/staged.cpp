#include "emitter/staged.h"

#include <system_error>

namespace zarn::emitter {

Status StagedSink::add(std::string_view path, std::string content, WriteMode mode) {
    if (steps_.empty()) steps_.push_back({});
    files_.push_back({{std::string(path), std::move(content), mode}, steps_.size() - 1});
    return ok();
}

Status StagedSink::Replay(OutputSink& sink) {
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
        thread_.emplace(work);
    } catch (const std::system_error&) {
        work();  // no second thread to be had
    }
}

void Aside::Join() {
    if (thread_ && thread_->joinable()) thread_->join();
}

}  // namespace zarn::emitter
