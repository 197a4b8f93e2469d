// The Go adapter: chi-flavoured Go types and Go naming.
#pragma once

#include "emitter/lang/adapter.h"

namespace zarn::lang {

class GoAdapter final : public LanguageAdapter {
public:
    CommentStyle CommentSyntax() const override;
    std::string FileExtension() const override;
    std::string ImportStatement(std::string_view path, std::string_view alias) const override;
    Result<MappedType> MapType(std::string_view typeName) const override;
    LanguageMetadata Metadata() const override;
    // The name is snake-cased first, so acronyms are not kept:
    // userID -> UserId (type) / userId (value).
    std::string NamingConvention(std::string_view name, NamingContext context) const override;
    std::string NullableType(std::string_view typeText) const override;
    std::string StructFieldTag(std::string_view fieldName,
                               std::string_view typeText) const override;
};

// Go case conversions. toSnakeCase breaks an acronym before its last capital
// (HTTPServer -> http_server) and never between a digit and a capital.
std::string toSnakeCase(std::string_view s);
std::string toCamelCase(std::string_view s);
std::string toPascalCase(std::string_view s);
std::string toShoutySnakeCase(std::string_view s);

}  // namespace zarn::lang
