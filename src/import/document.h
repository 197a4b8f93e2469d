// Reading an API description: JSON or YAML text into one JSON value, and the
// files a description spreads over, each read once and only from inside the
// folder of its root file.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/error.h"

namespace zarn::importer {

// Objects keep the order the document gives their keys, so that a model's
// fields come in the order the author wrote them.
using Json = nlohmann::ordered_json;

// ParseText reads a JSON or YAML document. YAML scalars are typed by the
// YAML 1.2 core schema (null, true/false, numbers, else text); quoted
// scalars are always text. Anchors and aliases are expanded, within a bound
// on the expanded size. `name` prefixes the messages.
Result<Json> ParseText(std::string_view text, std::string_view name);

// A file of the description: its path relative to the root's folder ("" for
// the root file itself) and its parsed text.
struct SourceFile {
    std::string Rel;
    std::string Abs;
    Json Doc;
};

// Files reads the root file and, on demand, the files its references name.
class Files {
public:
    static Result<std::unique_ptr<Files>> Open(const std::string& rootPath);

    const SourceFile& Root() const { return *root_; }
    // Resolve finds the file a reference names relative to the file `from`.
    // A reference that leaves the root's folder, names a URL or an absolute
    // path, or points through a symbolic link to outside, is an error.
    Result<const SourceFile*> Resolve(const SourceFile& from, std::string_view ref);

private:
    std::string base_;  // the root file's folder, canonical
    SourceFile* root_ = nullptr;
    std::map<std::string, std::unique_ptr<SourceFile>> byAbs_;
};

// A JSON pointer token escaped ("~" -> "~0", "/" -> "~1").
std::string PointerToken(std::string_view key);

}  // namespace zarn::importer
