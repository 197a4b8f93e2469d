// openapi: export the contract as an OpenAPI 3.0.3 document.
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/commands.h"
#include "contract/loader.h"
#include "contract/validator.h"
#include "openapi/openapi.h"
#include "support/fsutil.h"
#include "support/term.h"

namespace zarn::cli {
namespace {

// Exports the contract as an OpenAPI document to stdout or a file. The handler loads and validates
// the contract, then reads the project configuration, builds the whole document in memory and only
// then writes it, so a failure at an earlier step produces no output. Before writing a file,
// checkNotAnInput compares the target with the files the loader read, using canonical on both
// sides so that different spellings of a path match.
std::string canonical(const std::string& p) {
    std::error_code ec;
    // The weak form accepts a path whose last parts do not exist yet, as a new output file's do
    // not. If resolving fails, the path is only tidied as text.
    auto c = std::filesystem::weakly_canonical(p, ec);
    return ec ? fs::clean(p) : fs::clean(c.string());
}

// checkNotAnInput refuses to write the document over a contract file the
// command read or over the project configuration.
Status checkNotAnInput(const std::string& output, const std::vector<std::string>& contractFiles) {
    // Resolved once for all comparisons: "models/../app.zarn" and "app.zarn" give the same target,
    // and so does a link to it.
    const std::string target = canonical(output);
    for (const auto& f : contractFiles)
        if (canonical(f) == target) return errorf("refusing to write {}: it is a contract file of this project", output);
    // Both places are relative to the working directory, and one without a file is skipped.
    for (const char* cfg : {"zarn.config.json", "zarn/zarn.config.json"})
        if (fs::stat(cfg).exists && canonical(cfg) == target)
            return errorf("refusing to write {}: it is the project configuration", output);
    return ok();
}

}  // namespace

Command addOpenAPI(CLI::App& root) {
    auto* cmd = root.add_subcommand("openapi", "Export an OpenAPI 3.0 spec from the contract");
    cmd->footer("Examples:\n  zarn openapi\n  zarn openapi -o openapi.json");
    auto output = std::make_shared<std::string>();  // shared with the handler
    cmd->add_option("-o,--output", *output, "write to file instead of stdout");
    auto args = addPositionals(*cmd);
    return {cmd, [args, output]() -> Status {
                auto input = config::ResolveInput(*args);
                if (!input.ok()) return input.error();
                auto loaded = loader::Parse(*input, nullptr);
                if (!loaded.error.ok()) return loaded.error;
                auto errors = validator::Validate(loaded.contract);
                if (!errors.empty()) {
                    std::string out;
                    for (const auto& e : errors) out += term::red("error: ") + e.Text() + "\n";
                    std::fputs(out.c_str(), stderr);
                    // The details are already on stderr; main adds this line after them and
                    // returns 1.
                    return Error("contract validation failed");
                }
                // The document's info, servers and security come from the
                // project configuration, when there is one.
                auto found = config::FindConfig();
                if (!found.ok()) return found.error();
                std::string doc = openapi::BuildOpenAPISpec(loaded.contract, found->raw.OpenAPI);
                if (output->empty()) {
                    // The closing newline is added for stdout only; a file gets the document as
                    // built.
                    doc.push_back('\n');
                    std::fwrite(doc.data(), 1, doc.size(), stdout);
                    return ok();
                }
                // This has to stay ahead of writeFile, which would otherwise replace a contract
                // the command has just read.
                if (auto err = checkNotAnInput(*output, loaded.files); !err.ok()) return err;
                if (auto err = fs::writeFile(*output, doc); !err.ok()) return err;
                std::cout << term::green("✓") << " OpenAPI spec → " << term::bold(*output) << "\n";
                return ok();
            }};
}

}  // namespace zarn::cli
