// Emitters turn a validated contract into source files. Backends render a
// server tree, frontends a client, both into an output sink. The registry
// names every emitter; src/cli/emitters.cpp is the one list of them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "config/config.h"
#include "contract/ast.h"
#include "contract/validator.h"
#include "emitter/sink.h"
#include "support/error.h"

namespace zarn::emitter {

struct EmitOptions {
    std::string BaseUrl;
    // What the OpenAPI document of the contract says beyond it, and where a
    // generated server serves that document (OpenAPI.Serve, "" for nowhere).
    config::OpenAPIConfig OpenAPI;
    // The document itself as `zarn openapi` writes it, when the run built
    // it from the contract as loaded (descriptions reach the emitters made
    // comment-safe, which the document must not be); "" when it did not.
    std::string OpenAPIDocument = {};
};

struct SummaryLine {
    std::string Dir;
    std::string Files;
};

// ModuleSelection names the modules a run regenerates. A full run selects
// all of them. Backends write per-module files only for selected modules
// (and the types files that a selected module's types can move into, see
// TypesFilesWritten), while files that describe the whole program (indexes,
// routers, entry points) are always written from the full contract, so an
// incremental run never drops the modules it did not touch.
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

// ReadmeRow is one row of the "Structure" table of the README that zarn
// writes into the output folder.
struct ReadmeRow {
    std::string Path;
    std::string Description;
};

// ReadmeSection is what an emitter contributes to that README: rows that
// describe the files it writes, and Markdown sections shown after the module
// list (what to install, how to wire the code, how to run it). Body is either
// empty or whole "## ..." sections separated by blank lines, ending in "\n".
struct ReadmeSection {
    std::vector<ReadmeRow> Structure;
    std::string Body;
    // Ownership, when set, takes the place of the README's opening note on
    // which files are zarn's: for a backend that leaves some of its files to
    // the application, which files zarn rewrites and which are kept. Whole
    // "> " lines, ending in "\n".
    std::string Ownership;
};

// ReadmeContext is what the README's text depends on besides the contract.
struct ReadmeContext {
    // The output folder as seen from where zarn runs (usually the project
    // root): "generated", "../out". Snippets import the generated code
    // through it.
    std::string OutDir;
    // Where the servers answer GET with the OpenAPI document ("" for
    // nowhere), as the configuration says.
    std::string OpenAPIServe = "/openapi.json";
};

class BackendEmitter {
public:
    virtual ~BackendEmitter() = default;
    // Check reports, as located diagnostics, what of a valid contract the
    // backend cannot express (never a clash of derived names: those it
    // solves by the policy in naming.h). generate runs it before Emit, and
    // `zarn validate --backend` runs it too, so both agree.
    virtual std::vector<validator::Diagnostic> Check(const ast::AST& contract) const {
        (void)contract;
        return {};
    }
    // Emit renders the backend's tree into out. `contract` is always the
    // full, validated contract; `selection` tells which modules to rewrite.
    // Emitters never touch the disk: the sink decides where files go.
    virtual Status Emit(const ast::AST& contract, const ModuleSelection& selection, OutputSink& out,
                        const EmitOptions& options) const = 0;
    // ProvidesTypeScriptTypes tells that the tree holds TypeScript type
    // declarations under types/ that a TypeScript client may import instead
    // of declaring its own.
    virtual bool ProvidesTypeScriptTypes() const { return false; }
    // Readme describes the backend's tree for the README of the output
    // folder, from the full contract. A backend that says nothing gets no
    // rows and no sections.
    virtual ReadmeSection Readme(const ast::AST& contract, const ReadmeContext& context) const {
        (void)contract;
        (void)context;
        return {};
    }
};

class FrontendEmitter {
public:
    virtual ~FrontendEmitter() = default;
    // Check is BackendEmitter::Check for the client.
    virtual std::vector<validator::Diagnostic> Check(const ast::AST& contract) const {
        (void)contract;
        return {};
    }
    // Emit renders the client from the full contract. `backend` is the
    // backend generated beside it (null when none).
    virtual Status Emit(const ast::AST& contract, OutputSink& out, const EmitOptions& options,
                        const BackendEmitter* backend) const = 0;
    // Readme describes the client for the README of the output folder, as
    // BackendEmitter::Readme does for a backend.
    virtual ReadmeSection Readme(const ast::AST& contract, const ReadmeContext& context,
                                 const BackendEmitter* backend) const {
        (void)contract;
        (void)context;
        (void)backend;
        return {};
    }
};

// Registry holds the emitters by name. It is filled once, before any command
// runs, and only read afterwards.
class Registry {
public:
    void AddBackend(std::string name, std::unique_ptr<const BackendEmitter> e);
    void AddFrontend(std::string name, std::unique_ptr<const FrontendEmitter> e);
    Result<const BackendEmitter*> Backend(const std::string& name) const;
    // Frontend gives a null emitter and no error for "none".
    Result<const FrontendEmitter*> Frontend(const std::string& name) const;
    // Names in ascending byte order.
    std::vector<std::string> Backends() const;
    std::vector<std::string> Frontends() const;

private:
    std::map<std::string, std::unique_ptr<const BackendEmitter>> backends_;
    std::map<std::string, std::unique_ptr<const FrontendEmitter>> frontends_;
};

}  // namespace zarn::emitter
