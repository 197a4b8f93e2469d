// zarn lsp: a language server on a byte stream (JSON-RPC 2.0 messages
// framed by Content-Length headers). It loads the project of the folder
// that holds zarn.config.json with the editor's unsaved buffers in place of
// the files, through the same loader, validator and backend checks as
// `zarn generate`, so the editor and the command line cannot disagree.
#pragma once

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "emitter/emitter.h"

namespace zarn::lsp {

// ReadMessage reads one framed message body; false at the end of input.
// A header block without a usable Content-Length gives an empty body.
bool ReadMessage(std::FILE* in, std::string& body);
void WriteMessage(std::FILE* out, const nlohmann::json& message);

class Server {
public:
    Server(const emitter::Registry& registry, std::FILE* out);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Handle takes one message body. Malformed input is answered with a
    // JSON-RPC error; nothing here throws.
    void Handle(const std::string& body);
    // Done is true once "exit" arrived; ExitCode is 0 when "shutdown" came first.
    bool Done() const { return done_; }
    int ExitCode() const { return shutdown_ ? 0 : 1; }

private:
    struct State;
    void dispatch(const nlohmann::json& msg);
    nlohmann::json request(const std::string& method, const nlohmann::json& params);
    void notification(const std::string& method, const nlohmann::json& params);
    void analyse();

    const emitter::Registry& registry_;
    std::FILE* out_;
    State* s_;
    bool done_ = false;
    bool shutdown_ = false;
};

// Serve runs the server on standard input and output until "exit".
int Serve(const emitter::Registry& registry);

}  // namespace zarn::lsp
