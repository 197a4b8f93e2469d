#include "emitter/emitter.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "support/goquote.h"

namespace zarn::emitter {
namespace {

// Function-local statics: registration runs from other files' static
// initialisers, whose order relative to this file is unspecified.
struct Registry {
    std::shared_mutex mu;
    std::map<std::string, std::shared_ptr<const BackendEmitter>> backends;
    std::map<std::string, std::shared_ptr<const FrontendEmitter>> frontends;
};

Registry& registry() {
    static Registry r;
    return r;
}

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

void RegisterBackend(const std::string& name, std::shared_ptr<const BackendEmitter> e) {
    auto& r = registry();
    std::unique_lock lock(r.mu);
    r.backends[name] = std::move(e);
}

void RegisterFrontend(const std::string& name, std::shared_ptr<const FrontendEmitter> e) {
    auto& r = registry();
    std::unique_lock lock(r.mu);
    r.frontends[name] = std::move(e);
}

Result<std::shared_ptr<const BackendEmitter>> GetBackend(const std::string& name) {
    auto& r = registry();
    std::shared_lock lock(r.mu);
    auto it = r.backends.find(name);
    if (it != r.backends.end()) return it->second;
    return errorf("unknown backend {} (supported: {})", quote(name), listKeys(r.backends));
}

Result<std::shared_ptr<const FrontendEmitter>> GetFrontend(const std::string& name) {
    if (name == "none") return std::shared_ptr<const FrontendEmitter>();
    auto& r = registry();
    std::shared_lock lock(r.mu);
    auto it = r.frontends.find(name);
    if (it != r.frontends.end()) return it->second;
    return errorf("unknown frontend {} (supported: none, {})", quote(name), listKeys(r.frontends));
}

std::vector<std::string> ListBackends() {
    auto& r = registry();
    std::shared_lock lock(r.mu);
    return keys(r.backends);
}

std::vector<std::string> ListFrontends() {
    auto& r = registry();
    std::shared_lock lock(r.mu);
    return keys(r.frontends);
}

}  // namespace zarn::emitter
