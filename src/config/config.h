// Project configuration: zarn.config.json, command-line flags and defaults.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/error.h"

namespace zarn::config {

// What the OpenAPI document says beyond the contract: its "info", its
// "servers", and the security scheme each middleware name stands for (a
// name without one is only listed, never guessed).
struct OpenAPIConfig {
    std::string Title;    // "" for the default
    std::string Version;  // "" for the default
    std::string Description;
    struct Server {
        std::string Url;
        std::string Description;
    };
    std::vector<Server> Servers;
    // middleware name -> the security scheme object, as compact JSON text
    // with its keys in ascending order
    std::map<std::string, std::string> Security;
    // Where each generated server answers GET with this document; "" when
    // it does not ("serve": false).
    std::string Serve = "/openapi.json";
};

// The content of zarn.config.json. Keys are matched exactly (with case);
// unknown keys, and keys spelled in another case, are ignored.
struct RawConfig {
    std::string Input;
    std::string Backend;
    std::string Frontend;
    std::string Out;
    std::string BaseUrl;
    std::map<std::string, std::string> Aliases;
    OpenAPIConfig OpenAPI;  // the "openapi" object
};

struct ResolvedConfig {
    std::string Input;      // absolute entry contract file
    std::string Backend;
    std::string Frontend;   // may be "none"
    std::string Out;        // absolute output folder
    std::string ConfigDir;  // absolute; holds the cache file
    std::string BaseUrl;
    std::map<std::string, std::string> Aliases;
    OpenAPIConfig OpenAPI;
};

struct FlagOverrides {
    std::string Backend, Frontend, Input, Out;
    bool BackendSet = false, FrontendSet = false, InputSet = false, OutSet = false;
};

struct Found {
    RawConfig raw;
    std::string dir;  // absolute configuration folder
};

// FindConfig reads zarn.config.json, else zarn/zarn.config.json. A missing
// file is not an error: the record is empty and dir the current folder. One
// that is there but is no regular file or folder (a FIFO, a device) or cannot be read
// is an error naming it.
Result<Found> FindConfig();

// A configuration file longer than this is refused rather than read.
inline constexpr std::size_t kMaxConfigBytes = 4u << 20;

// ParseRawConfig decodes the text of a configuration file.
Result<RawConfig> ParseRawConfig(const std::string& text);

// ReadRawConfig reads and decodes the configuration file at path; a missing
// file (or a folder of that name) gives an empty optional, one that cannot be read (not a regular file,
// too long) an error naming it.
Result<std::optional<RawConfig>> ReadRawConfig(const std::string& path);

Result<ResolvedConfig> BuildResolved(const FlagOverrides& flags);

// ResolveInput finds the entry contract for validate, ast and openapi.
Result<std::string> ResolveInput(const std::vector<std::string>& args);

std::map<std::string, std::string> DefaultAliases();
std::string frontendAlias(const std::string& name);

}  // namespace zarn::config
