// Emitters turn a validated contract into source files. Backends write a
// server tree, frontends a client. Every emitter registers itself under a
// short name at start-up; the commands look them up by that name.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "contract/ast.h"
#include "support/error.h"

namespace zarn::emitter {

struct EmitOptions {
    std::string BaseUrl;
    bool DryRun = false;
};

struct SummaryLine {
    std::string Dir;
    std::string Files;
};

// ModuleSelection names the modules a run regenerates. A full run selects
// all of them. Backends write per-module files only for selected modules,
// while files that describe the whole program (indexes, routers, entry
// points) are always written from the full contract, so an incremental run
// never drops the modules it did not touch.
class ModuleSelection {
public:
    static ModuleSelection all() { return ModuleSelection(); }
    static ModuleSelection only(std::unordered_set<std::string> names) {
        ModuleSelection s;
        s.all_ = false;
        s.names_ = std::move(names);
        return s;
    }
    bool isAll() const { return all_; }
    bool contains(const std::string& module) const { return all_ || names_.count(module) > 0; }

    // selected lists the selected modules of a contract in contract order.
    std::vector<const ast::Module*> selected(const ast::AST& contract) const {
        std::vector<const ast::Module*> out;
        for (const auto& m : contract.Modules)
            if (contains(m.Name)) out.push_back(&m);
        return out;
    }

private:
    ModuleSelection() = default;
    bool all_ = true;
    std::unordered_set<std::string> names_;
};

class BackendEmitter {
public:
    virtual ~BackendEmitter() = default;
    // Emit writes the backend's tree under outDir. `contract` is always the
    // full, validated contract; `selection` tells which modules to rewrite.
    virtual Status Emit(const ast::AST& contract, const ModuleSelection& selection,
                        const std::string& outDir, const EmitOptions& options) const = 0;
    // Summary describes what Emit writes for the named modules.
    virtual std::vector<SummaryLine> Summary(const std::vector<std::string>& modules) const = 0;
};

class FrontendEmitter {
public:
    virtual ~FrontendEmitter() = default;
    // Emit writes the client from the full contract. `backend` is the name of
    // the backend generated beside it ("" when none), so a client can tell
    // whether it may share that backend's type declarations.
    virtual Status Emit(const ast::AST& contract, const std::string& outDir,
                        const EmitOptions& options, const std::string& backend) const = 0;
    virtual std::vector<SummaryLine> Summary(const std::vector<std::string>& modules) const = 0;
};

void RegisterBackend(const std::string& name, std::shared_ptr<const BackendEmitter> e);
void RegisterFrontend(const std::string& name, std::shared_ptr<const FrontendEmitter> e);
Result<std::shared_ptr<const BackendEmitter>> GetBackend(const std::string& name);
// GetFrontend gives a null emitter and no error for "none".
Result<std::shared_ptr<const FrontendEmitter>> GetFrontend(const std::string& name);
std::vector<std::string> ListBackends();
std::vector<std::string> ListFrontends();

// Registrar registers an emitter from a static object in the emitter's file:
//   static const emitter::BackendRegistrar reg("node", std::make_shared<NodeEmitter>());
struct BackendRegistrar {
    BackendRegistrar(const std::string& name, std::shared_ptr<const BackendEmitter> e) {
        RegisterBackend(name, std::move(e));
    }
};
struct FrontendRegistrar {
    FrontendRegistrar(const std::string& name, std::shared_ptr<const FrontendEmitter> e) {
        RegisterFrontend(name, std::move(e));
    }
};

}  // namespace zarn::emitter
