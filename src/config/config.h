// Project configuration: zarn.config.json, command-line flags and defaults.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/error.h"

namespace zarn::config {

// The content of zarn.config.json. Keys are matched exactly (with case);
// unknown keys, and keys spelled in another case, are ignored.
struct RawConfig {
    std::string Input;
    std::string Backend;
    std::string Frontend;
    std::string Out;
    std::string BaseUrl;
    std::map<std::string, std::string> Aliases;
};

struct ResolvedConfig {
    std::string Input;      // absolute entry contract file
    std::string Backend;
    std::string Frontend;   // may be "none"
    std::string Out;        // absolute output folder
    std::string ConfigDir;  // absolute; holds the cache file
    std::string BaseUrl;
    std::map<std::string, std::string> Aliases;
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
// file is not an error: the record is empty and dir the current folder.
Result<Found> FindConfig();

// ParseRawConfig decodes the text of a configuration file.
Result<RawConfig> ParseRawConfig(const std::string& text);

Result<ResolvedConfig> BuildResolved(const FlagOverrides& flags);

// ResolveInput finds the entry contract for validate, ast and openapi.
Result<std::string> ResolveInput(const std::vector<std::string>& args);

std::map<std::string, std::string> DefaultAliases();
std::string frontendAlias(const std::string& name);

}  // namespace zarn::config
