// Target-language knowledge for the emitters that build code with the Writer:
// how a contract type is spelled, how an identifier is cased in each role,
// how a nullable type is written. Adapters are stateless and shared freely.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace zarn::lang {

struct CommentStyle {
    std::string Single;    // line-comment opener
    std::string Multi;     // block-comment opener
    std::string MultiEnd;  // block-comment closer
};

struct LanguageMetadata {
    std::string Name;
    std::string Version;
    std::string Runtime;
    std::string Framework;
    std::vector<std::string> Features;
    std::string ExportPath;
    std::vector<std::string> ImportPaths;
    std::string TypeMapperVersion;
};

// The role an identifier plays. Any other value means plain snake_case.
enum NamingContext : int {
    ContextType = 0,      // types, traits, exported members, enum variants
    ContextValue = 1,     // functions, locals, parameters (Rust: fields, modules)
    ContextConstant = 2,  // constants
};

// MappedType is a target type and the imports it needs (none so far).
struct MappedType {
    std::string Type;
    std::vector<std::string> Imports;
};

class LanguageAdapter {
public:
    virtual ~LanguageAdapter() = default;

    virtual CommentStyle CommentSyntax() const = 0;
    virtual std::string FileExtension() const = 0;
    virtual std::string ImportStatement(std::string_view path, std::string_view alias) const = 0;
    // MapType spells a contract type name (a scalar, a model or enum name, or
    // a "List<T>" / "Map<string, V>" form) in the target language. Names not
    // in the scalar table come back unchanged; only malformed maps fail.
    virtual Result<MappedType> MapType(std::string_view typeName) const = 0;
    virtual LanguageMetadata Metadata() const = 0;
    virtual std::string NamingConvention(std::string_view name, NamingContext context) const = 0;
    virtual std::string NullableType(std::string_view typeText) const = 0;
    virtual std::string StructFieldTag(std::string_view fieldName,
                                       std::string_view typeText) const = 0;
};

}  // namespace zarn::lang
