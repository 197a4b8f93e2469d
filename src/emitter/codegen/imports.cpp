/*
 * Stores each distinct import string once and renders the set in the syntax of a target language.
 * Add fills a map keyed by that string and a list of insertion order; Format picks a renderer,
 * which only reads them. The Go renderer sorts its lines, while the others follow insertion order,
 * so there the order of Add calls shows in the output.
 */
#include "emitter/codegen/imports.h"

#include <algorithm>

namespace zarn::codegen {
namespace {

// splitAll splits s at every occurrence of sep.
std::vector<std::string_view> splitAll(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one step past the end so that the last piece is pushed too: "j=a/b" gives "j" at i = 1
    // and "a/b" at i = 5. The pieces are views into s, so its storage must outlive them.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// useLine renders the Rust and PHP form: "use path;" or "use path as alias;".
std::string useLine(std::string_view imp) {
    std::string line = "use ";
    if (imp.find('=') != std::string_view::npos) {
        // The mark was found, so parts[1] exists: "m=std::fmt" becomes "use std::fmt as m;".
        auto parts = splitAll(imp, '=');
        line += parts[1];
        line += " as ";
        line += parts[0];
    } else {
        line += imp;
    }
    line += ";\n";
    return line;
}

}  // namespace

void ImportManager::Add(const std::string& imp, ImportGroupType group) {
    // Returning here keeps order_ free of duplicates. Both containers must grow together, because
    // rendering looks up each key of order_ with at(), which throws on a missing key.
    if (groups_.count(imp) > 0) return;
    ImportGroup g;
    g.Imports.emplace(imp, true);
    g.Group = group;
    groups_.emplace(imp, std::move(g));
    order_.push_back(imp);
}

std::string ImportManager::Format(std::string_view language) const {
    if (language == "go") return formatGo();
    if (language == "rust") return formatRust();
    if (language == "java") return formatJava();
    if (language == "python") return formatPython();
    if (language == "csharp") return formatCSharp();
    if (language == "php") return formatPHP();
    return formatDefault();
}

std::string ImportManager::formatGo() const {
    if (groups_.empty()) return "";
    std::vector<std::string> stdlib;
    std::vector<std::string> others;
    for (const auto& key : order_) {
        const ImportGroup& g = groups_.at(key);
        for (const auto& [imp, _] : g.Imports) {
            (g.Group == GroupStdlib ? stdlib : others).push_back(imp);
        }
    }
    // External and local imports share the second list, so their paths sort together.
    std::sort(stdlib.begin(), stdlib.end());
    std::sort(others.begin(), others.end());

    // With exactly one import, one list is empty and the other has a front element; the
    // parentheses are then left out.
    if (stdlib.size() + others.size() == 1) {
        const std::string& only = stdlib.empty() ? others.front() : stdlib.front();
        return "import \"" + only + "\"\n";
    }
    std::string out = "import (\n";
    for (const auto& s : stdlib) out += "\t\"" + s + "\"\n";
    if (!stdlib.empty() && !others.empty()) out += "\n";
    for (const auto& s : others) out += "\t\"" + s + "\"\n";
    out += ")\n";
    return out;
}

std::string ImportManager::formatRust() const {
    std::string out;
    forEachImport([&](const std::string& imp) { out += useLine(imp); });
    return out;
}

std::string ImportManager::formatPHP() const {
    std::string out;
    forEachImport([&](const std::string& imp) { out += useLine(imp); });
    return out;
}

std::string ImportManager::formatJava() const {
    std::string out;
    forEachImport([&](const std::string& imp) { out += "import " + imp + ";\n"; });
    return out;
}

std::string ImportManager::formatCSharp() const {
    std::string out;
    // An "=" passes through unread: "J=System.Text" gives "using J=System.Text;", which is already
    // the C# alias form.
    forEachImport([&](const std::string& imp) { out += "using " + imp + ";\n"; });
    return out;
}

std::string ImportManager::formatPython() const {
    std::string out;
    forEachImport([&](const std::string& imp) {
        // An aliased import wins over a from-import when both marks appear.
        if (imp.find('=') != std::string::npos) {
            auto parts = splitAll(imp, '=');
            out += "import ";
            out += parts[1];
            out += " as ";
            out += parts[0];
            out += "\n";
        } else if (imp.find(':') != std::string::npos) {
            auto parts = splitAll(imp, ':');
            out += "from ";
            out += parts[0];
            out += " import ";
            out += parts[1];
            out += "\n";
        } else {
            out += "import " + imp + "\n";
        }
    });
    return out;
}

std::string ImportManager::formatDefault() const {
    std::string out;
    forEachImport([&](const std::string& imp) { out += "import " + imp + "\n"; });
    return out;
}

}  // namespace zarn::codegen
