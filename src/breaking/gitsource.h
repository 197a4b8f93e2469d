// Reading a contract as it was at an earlier revision of its git repository,
// without touching the working tree: the entry file and every file it
// imports are copied out of git into a temporary folder, where the ordinary
// loader reads them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contract/loader.h"
#include "support/error.h"

namespace zarn::breaking {

// A contract copied out of git. The folder is removed with the snapshot.
class Snapshot {
public:
    Snapshot(std::string root, std::string entry, std::string ref, std::optional<loader::AliasMap> aliases)
        : root_(std::move(root)), entry_(std::move(entry)), ref_(std::move(ref)), aliases_(std::move(aliases)) {}
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    const std::string& Entry() const { return entry_; }  // absolute path of the copied entry file
    // The alias table to load the copy with (null: none).
    const loader::AliasMap* Aliases() const { return aliases_ ? &*aliases_ : nullptr; }
    // Display names a copied file the way git does, "main:zarn/app.zarn";
    // paths outside the snapshot come back unchanged.
    std::string Display(const std::string& path) const;
    // Unmask replaces the snapshot's folder in a message by "ref:".
    std::string Unmask(std::string message) const;

private:
    std::string root_;   // temporary folder; the repository's top level inside it
    std::string entry_;
    std::string ref_;
    std::optional<loader::AliasMap> aliases_;
};

// CheckoutContract copies the contract whose entry file is entry (a path in
// the working tree) as it was at ref. Imports are followed the way the
// loader follows them, with the same alias table (null: none). configFile,
// when not empty, is the zarn.config.json the current contract was found
// through: if it existed at ref, its input and aliases of that time are used.
Result<std::unique_ptr<Snapshot>> CheckoutContract(const std::string& entry, const std::string& ref,
                                                   const loader::AliasMap* aliases, const std::string& configFile);

// RunGit runs git with the given arguments in dir (no shell involved) and
// returns its standard output; a non-zero exit is an error carrying git's
// standard error.
Result<std::string> RunGit(const std::string& dir, const std::vector<std::string>& args);

}  // namespace zarn::breaking
