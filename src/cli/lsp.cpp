// lsp: the language server on standard input and output.
#include <cstdlib>

#include "cli/commands.h"
#include "lsp/server.h"

namespace zarn::cli {

// Registers the lsp command, whose handler runs the language server with the caller's emitter
// registry, held by reference, so the registry has to outlive the command.
Command addLsp(CLI::App& root, const emitter::Registry& registry) {
    auto* cmd = root.add_subcommand("lsp", "Run the language server for editors (LSP on standard input and output)");
    cmd->footer(
        "The editor starts it in the folder that holds zarn.config.json; it checks the contract as you type,\n"
        "as `zarn generate` would, and answers navigation, rename, completion and formatting requests.");
    return {cmd, [&registry]() -> Status {
                int code = lsp::Serve(registry);
                // Leaving through std::exit keeps the server's own code; a failed Status would
                // make main print an error and return 1.
                if (code != 0) std::exit(code);
                return ok();
            }};
}

}  // namespace zarn::cli
