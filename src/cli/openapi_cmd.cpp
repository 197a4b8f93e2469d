// openapi: export the contract as an OpenAPI 3.0.3 document.
#include <cstdio>
#include <iostream>

#include "cli/commands.h"
#include "contract/loader.h"
#include "contract/validator.h"
#include "openapi/openapi.h"
#include "support/fsutil.h"
#include "support/term.h"

namespace zarn::cli {

// Registers the openapi command and returns it with a handler that runs after parsing. The handler
// resolves the entry file, loads it, validates the contract and only then builds the spec, leaving
// at the first step that fails. The option values live behind shared pointers because the parser
// fills them after this function has returned.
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
                    // Gathers every validation error for standard error, so that standard output
                    // carries nothing but the spec.
                    std::string out;
                    for (const auto& e : errors) out += term::red("error: ") + e.Text() + "\n";
                    std::fputs(out.c_str(), stderr);
                    return Error("contract validation failed");
                }
                std::string doc = openapi::BuildOpenAPISpec(loaded.contract);
                if (output->empty()) {
                    // The final newline is added for standard output only; a file gets the
                    // document exactly as built.
                    doc.push_back('\n');
                    std::fwrite(doc.data(), 1, doc.size(), stdout);
                    return ok();
                }
                if (auto err = fs::writeFile(*output, doc); !err.ok()) return err;
                std::cout << term::green("✓") << " OpenAPI spec → " << term::bold(*output) << "\n";
                return ok();
            }};
}

}  // namespace zarn::cli
