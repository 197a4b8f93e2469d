/*
 * Keeps backends and frontends in two maps sorted by name and looks them up on request. The
 * registry owns the emitters and hands out bare pointers, which hold until the entry is replaced
 * or the registry is destroyed. An unknown name yields an error that lists the registered ones.
 */
#include "emitter/emitter.h"

#include "support/goquote.h"

namespace zarn::emitter {
namespace {

template <typename M>
std::vector<std::string> keys(const M& m) {
    std::vector<std::string> out;
    out.reserve(m.size());
    for (const auto& [k, v] : m) out.push_back(k);
    return out;  // std::map iterates in ascending byte order
}

template <typename M>
std::string listKeys(const M& m) {
    std::string s;
    for (const auto& [k, v] : m) {
        if (!s.empty()) s += ", ";
        s += k;
    }
    return s;
}

}  // namespace

// Adding a name again destroys the emitter held under it and puts the new one in its place.
void Registry::AddBackend(std::string name, std::unique_ptr<const BackendEmitter> e) {
    backends_[std::move(name)] = std::move(e);
}

void Registry::AddFrontend(std::string name, std::unique_ptr<const FrontendEmitter> e) {
    frontends_[std::move(name)] = std::move(e);
}

Result<const BackendEmitter*> Registry::Backend(const std::string& name) const {
    auto it = backends_.find(name);
    if (it != backends_.end()) return it->second.get();
    return errorf("unknown backend {} (supported: {})", quote(name), listKeys(backends_));
}

Result<const FrontendEmitter*> Registry::Frontend(const std::string& name) const {
    // This test comes before the lookup, so an emitter registered as "none" would never be
    // returned.
    if (name == "none") return static_cast<const FrontendEmitter*>(nullptr);
    auto it = frontends_.find(name);
    if (it != frontends_.end()) return it->second.get();
    return errorf("unknown frontend {} (supported: none, {})", quote(name), listKeys(frontends_));
}

std::vector<std::string> Registry::Backends() const { return keys(backends_); }
std::vector<std::string> Registry::Frontends() const { return keys(frontends_); }

}  // namespace zarn::emitter
