// The Rust adapter: axum/serde-flavoured Rust types and Rust naming.
#pragma once

#include "emitter/lang/adapter.h"

namespace zarn::lang {

class RustAdapter final : public LanguageAdapter {
public:
    CommentStyle CommentSyntax() const override;
    std::string FileExtension() const override;
    std::string ImportStatement(std::string_view path, std::string_view alias) const override;
    Result<MappedType> MapType(std::string_view typeName) const override;
    LanguageMetadata Metadata() const override;
    std::string NamingConvention(std::string_view name, NamingContext context) const override;
    std::string NullableType(std::string_view typeText) const override;
    std::string StructFieldTag(std::string_view fieldName,
                               std::string_view typeText) const override;
};

// Rust case conversions. A run of capitals stays together
// (HTTPServer -> httpserver); a digit before a capital gets "_"
// (user2Name -> user2_name).
std::string rustSnakeCase(std::string_view s);
std::string rustPascalCase(std::string_view s);

}  // namespace zarn::lang
