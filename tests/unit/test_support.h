// Test support shared by the unit tests: in-memory contract builders,
// fixture loading, temporary output folders, file reading and golden-tree
// comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "contract/ast.h"
#include "contract/loader.h"
#include "../temp_dir.h"
#include "cli/emitters.h"
#include "emitter/emitter.h"

namespace zarn::testsupport {

namespace stdfs = std::filesystem;

// ---- contract builders ----

inline ast::Field field(std::string name, std::string type) {
    ast::Field f;
    f.Name = std::move(name);
    f.Type = std::move(type);
    return f;
}
inline ast::Field optional(ast::Field f) {
    f.Optional = true;
    return f;
}
inline ast::Field array(ast::Field f) {
    f.IsArray = true;
    return f;
}
inline ast::Field mapOf(std::string name, std::string value) {
    ast::Field f = field(std::move(name), "Map");
    f.IsMap = true;
    f.MapValueType = std::move(value);
    return f;
}
inline ast::Field withDefault(ast::Field f, std::string def) {
    f.Default = std::move(def);
    return f;
}

inline ast::Model model(std::string name, std::vector<ast::Field> fields, std::string extends = "",
                        std::string description = "") {
    ast::Model m;
    m.Name = std::move(name);
    m.Fields = std::move(fields);
    m.Extends = std::move(extends);
    m.Description = std::move(description);
    return m;
}

inline ast::Enum enumOf(std::string name, std::vector<std::string> values = {"a"}) {
    ast::Enum e;
    e.Name = std::move(name);
    e.Values = std::move(values);
    return e;
}

inline ast::Action action(std::string name, std::string method, std::string path) {
    ast::Action a;
    a.Name = std::move(name);
    a.Method = std::move(method);
    a.Path = std::move(path);
    return a;
}

inline ast::Module module(std::string name, std::string prefix, std::vector<ast::Action> actions) {
    ast::Module m;
    m.Name = std::move(name);
    m.Prefix = std::move(prefix);
    m.Actions = std::move(actions);
    return m;
}

// numbered gives head followed by i: "M" and 7 make "M7".
inline std::string numbered(std::string_view head, int i) { return std::string(head).append(std::to_string(i)); }

// repeatedParameterContract has one module with one GET action, returning
// an Item, whose path repeats "/:p" n times.
inline ast::AST repeatedParameterContract(int n) {
    ast::AST c;
    c.Models = {model("Item", {field("id", "string")})};
    std::string path;
    for (int i = 0; i < n; ++i) path += "/:p";
    ast::Action get = action("get", "GET", path);
    get.Output = "Item";
    c.Modules = {module("Deep", "", {get})};
    return c;
}

// ---- fixtures and files ----

// loadFixture loads tests/fixtures/<name>/zarn/app.zarn.
inline ast::AST loadFixture(const std::string& name) {
    const auto entry = stdfs::path(ZARN_SOURCE_DIR) / "tests/fixtures" / name / "zarn/app.zarn";
    auto r = loader::Parse(entry.string(), nullptr);
    EXPECT_TRUE(r.error.ok()) << (r.error.ok() ? "" : r.error.error().message());
    return r.contract;
}

// ---- emitters ----

// emitters is the registry of every emitter zarn ships.
inline const emitter::Registry& emitters() {
    static const emitter::Registry r = [] {
        emitter::Registry reg;
        cli::RegisterAllEmitters(reg);
        return reg;
    }();
    return r;
}

inline const emitter::BackendEmitter& backendNamed(const std::string& name) {
    auto b = emitters().Backend(name);
    EXPECT_TRUE(b.ok()) << name;
    return **b;
}

inline const emitter::FrontendEmitter& frontendNamed(const std::string& name) {
    auto f = emitters().Frontend(name);
    EXPECT_TRUE(f.ok() && *f != nullptr) << name;
    return **f;
}

// renderBackend renders a backend into memory; an error fails the test.
inline std::map<std::string, std::string> renderBackend(
    const std::string& name, const ast::AST& contract,
    const emitter::ModuleSelection& selection = emitter::ModuleSelection::all()) {
    emitter::MemorySink sink;
    auto st = backendNamed(name).Emit(contract, selection, sink, {});
    EXPECT_TRUE(st.ok()) << (st.ok() ? "" : st.error().message());
    return sink.Tree();
}

// emitToDir renders a backend and writes its files under outDir, as a run
// of the pipeline does.
inline Status emitToDir(const std::string& name, const ast::AST& contract, const std::string& outDir,
                        const emitter::ModuleSelection& selection = emitter::ModuleSelection::all()) {
    emitter::MemorySink sink;
    if (auto st = backendNamed(name).Emit(contract, selection, sink, {}); !st.ok()) return st;
    return emitter::WriteFiles(sink.Files(), outDir);
}

// FailingSink refuses every file, so an emitter's first write fails.
class FailingSink final : public emitter::OutputSink {
public:
    Status Write(std::string_view path, std::string) override { return errorf("cannot write {}", path); }
    Status WriteIfAbsent(std::string_view path, std::string) override { return errorf("cannot write {}", path); }
};

// readText returns the bytes of a file (empty when it cannot be read).
inline std::string readText(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// readTree maps every regular file under root (relative path) to its bytes.
inline std::map<std::string, std::string> readTree(const stdfs::path& root) {
    std::map<std::string, std::string> files;
    if (!stdfs::exists(root)) return files;
    for (const auto& e : stdfs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[stdfs::relative(e.path(), root).string()] = readText(e.path());
    return files;
}

// ---- golden trees ----

// expectGolden compares a generated tree with tests/golden/<rel>, file list
// and bytes, naming the first differing line (or a difference in the final
// line break). ZARN_UPDATE_GOLDEN=1 rewrites the golden tree instead.
inline void expectGolden(const std::map<std::string, std::string>& got, const std::string& rel) {
    const stdfs::path golden = stdfs::path(ZARN_SOURCE_DIR) / "tests/golden" / rel;
    const char* update = std::getenv("ZARN_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        stdfs::remove_all(golden);
        for (const auto& [name, text] : got) {
            stdfs::create_directories((golden / name).parent_path());
            std::ofstream(golden / name, std::ios::binary) << text;
        }
        return;
    }
    const std::string hint = " (run with ZARN_UPDATE_GOLDEN=1 to update tests/golden/" + rel + ")";
    const auto want = readTree(golden);
    ASSERT_FALSE(want.empty()) << "no golden tree" << hint;
    for (const auto& [name, text] : want) {
        auto it = got.find(name);
        if (it == got.end()) {
            ADD_FAILURE() << name << " was not generated" << hint;
            continue;
        }
        if (it->second == text) continue;
        std::istringstream a(text), b(it->second);
        std::string la, lb;
        int line = 0;
        bool reported = false;
        while (!reported) {
            ++line;
            bool ea = !std::getline(a, la), eb = !std::getline(b, lb);
            if (ea && eb) break;
            if (ea || eb || la != lb) {
                ADD_FAILURE() << name << ":" << line << " differs" << hint << "\n  want: " << (ea ? "<end>" : la)
                              << "\n   got: " << (eb ? "<end>" : lb);
                reported = true;
            }
        }
        if (!reported) ADD_FAILURE() << name << ": differs in its final line break" << hint;
    }
    for (const auto& [name, text] : got)
        if (want.count(name) == 0) ADD_FAILURE() << name << " is not in the golden tree" << hint;
}

}  // namespace zarn::testsupport
