// Collects imports, each tagged with a kind, and renders them as the import
// section of a source file.
//
// An import is the path or name to import. Some renderings also read
// "alias=path" (an aliased import) and, in Python, "module:name" (a
// from-import).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zarn::codegen {

enum ImportGroupType : int {
    GroupStdlib = 0,    // the target language's standard library
    GroupExternal = 1,  // a third-party module
    GroupLocal = 2,     // a package of the generated project
};

struct ImportGroup {
    std::map<std::string, bool> Imports;
    ImportGroupType Group = GroupStdlib;
};

class ImportManager {
public:
    // Add records imp under group; an import added before keeps its first kind.
    void Add(const std::string& imp, ImportGroupType group);

    // Format renders the section for "go", "rust", "java", "python",
    // "csharp" or "php" (exact names); any other name gets plain
    // "import <path>" lines. An empty manager renders as "".
    std::string Format(std::string_view language) const;

    bool Empty() const { return order_.empty(); }

private:
    std::string formatGo() const;
    std::string formatRust() const;
    std::string formatJava() const;
    std::string formatPython() const;
    std::string formatCSharp() const;
    std::string formatPHP() const;
    std::string formatDefault() const;

    // forEachImport visits every import, groups in first-insertion order.
    template <typename F>
    void forEachImport(F&& f) const {
        for (const auto& key : order_) {
            for (const auto& [imp, _] : groups_.at(key).Imports) f(imp);
        }
    }

    std::unordered_map<std::string, ImportGroup> groups_;
    std::vector<std::string> order_;
};


}  // namespace zarn::codegen
