// import: a contract folder from an API description the team already has.
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <map>

#include "cli/commands.h"
#include "import/openapi_import.h"
#include "support/fsutil.h"
#include "support/term.h"

namespace zarn::cli {

namespace {

// Turns an OpenAPI document into a contract folder and reports what could not be carried over. The
// command's handler runs runImportOpenAPI, which converts the document in memory first, then has
// writeContract check the target and write the files, and reports last. A document that fails to
// convert therefore leaves the folder untouched. Warnings go to stderr, while stdout carries
// either the text summary or, with --format json, just the losses as JSON.
struct ImportFlags {
    std::string file;
    std::string out = "zarn";
    bool force = false;
    // The parser accepts text or json and nothing else, so the handler tests for json and treats
    // the rest as text.
    std::string format = "text";
};

// writeContract writes the folder's files. Without force nothing is
// written when any of them exists; a symbolic link on the way is refused
// either way, so the files land inside the folder named.
Status writeContract(const std::string& outDir, const importer::Imported& imported, bool force) {
    std::vector<std::string> existing;
    // The empty entry stands for outDir itself: for "zarn" the loop looks at zarn, zarn/models and
    // zarn/modules. A path that lstat cannot read counts as absent.
    for (std::string_view dir : {"", "models", "modules"}) {
        const std::string path = dir.empty() ? outDir : fs::join(outDir, dir);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        // This test needs lstat: stat would follow the link and describe its target, so a link to
        // a folder would pass as a folder.
        if (S_ISLNK(st.st_mode)) return errorf("{} is a symbolic link; refusing to write through it", path);
        if (!S_ISDIR(st.st_mode)) return errorf("{} exists and is not a folder", path);
    }
    // This pass only looks. It gathers the clashes before anything is written, so a refusal can
    // name them together.
    for (const auto& [rel, text] : imported.Files) {
        const std::string path = fs::join(outDir, rel);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        // A link with a file's name is not a regular file to lstat, so it is refused here as a
        // folder would be, even with force.
        if (!S_ISREG(st.st_mode)) return errorf("{} exists and is not a regular file", path);
        existing.push_back(path);
    }
    if (!existing.empty() && !force) {
        return errorf("refusing to replace {} existing file(s): {} (pass --force to overwrite them)", existing.size(),
                      joinNames(existing));
    }
    // Files are written one by one and the first failure ends the loop; those written before it
    // stay.
    for (const auto& [rel, text] : imported.Files) {
        const std::string path = fs::join(outDir, rel);
        if (auto err = fs::mkdirAll(fs::dir(path)); !err.ok()) return err;
        struct stat st {};
        Status written = ::lstat(path.c_str(), &st) == 0 ? fs::replaceFile(path, text) : fs::createFile(path, text);
        if (!written.ok()) return written;
    }
    return ok();
}

std::string shownFolder(const std::string& out) {
    // Empty and absolute paths are shown as given. A relative one is joined to the working
    // directory and shortened again by displayPath, so "zarn" comes out as "./zarn".
    if (out.empty() || out[0] == '/') return out;
    auto wd = fs::cwd();
    return wd.ok() ? displayPath(fs::join(*wd, out)) : out;
}

Status runImportOpenAPI(const ImportFlags& flags) {
    auto imported = importer::ImportOpenAPI(flags.file);
    if (!imported.ok()) return wrap(imported.error(), "import {}", flags.file);
    if (auto err = writeContract(flags.out, *imported, flags.force); !err.ok()) return err;
    // Files of the folders this import did not write are left alone, but
    // the entry file's whole-folder imports still read them.
    std::string strays;
    for (const char* dir : {"models", "modules"}) {
        auto entries = fs::listDir(fs::join(flags.out, dir));
        // A folder that cannot be listed, for instance because this import needed no modules, is
        // no error here.
        if (!entries.ok()) continue;
        for (const auto& e : *entries) {
            const std::string rel = std::string(dir) + "/" + e.name;
            // The key is built with a plain "/" to match those in Files, such as
            // "models/pet.zarn". Folders and files with another extension are passed over.
            if (e.isDir || fs::ext(e.name) != ".zarn" || imported->Files.count(rel) != 0) continue;
            strays += term::yellow(term::Stream::Err, "warning:") + " " + fs::join(flags.out, rel) +
                      " is not from this import and app.zarn still imports it; remove it if the description no "
                      "longer has what it declares\n";
        }
    }
    std::fputs(strays.c_str(), stderr);
    // Stray files have been reported on stderr by now, so stdout holds nothing but the JSON and
    // can be piped. Losses do not make the command fail in either format.
    if (flags.format == "json") {
        std::fputs(importer::LossesJSON(*imported).c_str(), stdout);
        return ok();
    }
    std::string warnings;
    for (const auto& l : imported->Losses)
        warnings += term::yellow(term::Stream::Err, "warning:") + " " + l.Pointer + ": " + l.Message + "\n";
    std::fputs(warnings.c_str(), stderr);
    std::cout << term::green("✓") << " Imported " << imported->Operations << " operation(s) as " << imported->Actions
              << " action(s) in " << imported->Modules << " module(s), " << imported->Models << " model(s) and "
              << imported->Enums << " enum(s) into "
              << term::bold(shownFolder(flags.out)) << "\n";
    if (!imported->Losses.empty()) {
        std::map<std::string, std::size_t> byKind;
        // The map sorts by kind, which keeps the summary's order stable: losses of kinds b, a, b
        // print as "1 a, 2 b".
        for (const auto& l : imported->Losses) ++byKind[l.Kind];
        std::string kinds;
        for (const auto& [kind, n] : byKind) kinds += fmt::format("{}{} {}", kinds.empty() ? "" : ", ", n, kind);
        std::cout << term::yellow("•") << " " << imported->Losses.size()
                  << " part(s) of the description could not be carried as written (warnings above): " << kinds << "\n";
    }
    return ok();
}

}  // namespace

Command addImport(CLI::App& root) {
    auto* cmd = root.add_subcommand("import", "Create a contract folder from an existing API description");
    cmd->require_subcommand(1);
    auto* oa = cmd->add_subcommand("openapi", "Import an OpenAPI 3.0 or 3.1 (or Swagger 2.0) document, JSON or YAML");
    auto flags = std::make_shared<ImportFlags>();  // shared with the handler
    oa->add_option("file", flags->file, "the document (a root file; its relative references are read too)")
        ->required();
    oa->add_option("-o,--out", flags->out, "the contract folder to write (default: zarn)");
    oa->add_flag("--force", flags->force, "replace files the folder already has");
    oa->add_option("--format", flags->format, "how losses are reported: text (warnings) or json")
        ->check(CLI::IsMember({"text", "json"}));
    oa->footer(
        "Writes zarn.config.json, app.zarn, models/ and modules/ into the folder. Every part of\n"
        "the document the contract cannot carry as written is reported with its JSON pointer.\n\n"
        "Examples:\n  zarn import openapi openapi.yaml\n  zarn import openapi api/root.json -o contracts --format json");
    // The outer import command is returned, not openapi: main looks for the parsed command among
    // its direct subcommands. require_subcommand(1) ensures that openapi was given by the time the
    // handler runs.
    return {cmd, [flags]() -> Status { return runImportOpenAPI(*flags); }};
}

}  // namespace zarn::cli
