// The Python backend: a Flask server scaffold with Pydantic validation,
// generated as one Python package (see python.h for the files it writes).
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "backends/python/python.h"
#include "support/fsutil.h"

namespace zarn::python {
namespace {

// createDirs makes the package folders and gives each (but types, whose
// __init__.py is generated) a marker, only where none exists yet, so the
// application may extend the markers.
Status createDirs(const std::string& outDir) {
    for (const char* sub : {"", "types", "interfaces", "routes", "schemas"}) {
        const std::string dir = *sub ? fs::join(outDir, sub) : outDir;
        if (auto st = fs::mkdirAll(dir)) return st;
        if (std::string_view(sub) == "types") continue;
        const std::string marker = fs::join(dir, "__init__.py");
        struct stat st;
        // Only a marker that is certainly absent is written; one we cannot
        // look at is left alone.
        if (::stat(marker.c_str(), &st) == 0 || errno != ENOENT) continue;
        if (auto err = fs::writeFile(marker, kMarker)) return err;
    }
    return ok();
}

std::string joinNames(const std::vector<std::string>& modules, const char* prefix, const char* suffix) {
    std::string out;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        if (i > 0) out += ", ";
        out += prefix + pyLowerName(modules[i]) + suffix;
    }
    return out;
}

class PythonEmitter final : public emitter::BackendEmitter {
public:
    Status Emit(const ast::AST& contract, const emitter::ModuleSelection& selection,
                const std::string& outDir, const emitter::EmitOptions& options) const override {
        if (options.DryRun) return ok();
        if (auto st = createDirs(outDir)) return st;
        const emitter::ContractIndex index(contract);
        if (auto st = emitPerModuleTypes(index, selection, outDir)) return wrap(*st, "types");
        for (const ast::Module* module : selection.selected(contract)) {
            if (auto st = emitInterface(index, outDir, *module))
                return wrap(*st, "interface for {}", module->Name);
            if (auto st = emitRoutes(contract, outDir, *module)) return wrap(*st, "routes for {}", module->Name);
        }
        if (auto st = emitPydanticSchemas(contract, outDir)) return wrap(*st, "pydantic schemas");
        return ok();
    }

    std::vector<emitter::SummaryLine> Summary(const std::vector<std::string>& modules) const override {
        std::string types;
        for (const auto& m : modules) types += pyTypesModule(m) + ".py, ";
        types += "__init__.py";
        std::vector<emitter::SummaryLine> rows;
        rows.push_back({"types/", types});
        if (!modules.empty()) {
            rows.push_back({"interfaces/", joinNames(modules, "i_", "_service.py")});
            rows.push_back({"routes/", joinNames(modules, "", "_routes.py")});
        }
        rows.push_back({"schemas/", "schemas.py"});
        return rows;
    }
};

const emitter::BackendRegistrar reg("python", std::make_shared<PythonEmitter>());

}  // namespace
}  // namespace zarn::python
