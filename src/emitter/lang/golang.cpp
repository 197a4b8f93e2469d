/*
 * Spells contract types, identifiers, imports and struct tags as Go source. The case conversions
 * all start from toSnakeCase: camel case joins its pieces, Pascal case capitalises the camel
 * result, and constants upper-case the snake text. Type names take another path, where MapType
 * passes the scalar table and Go's wrappers to mapTypeWith, which does the walk.
 */
#include "emitter/lang/golang.h"

#include "emitter/lang/casing.h"
#include "emitter/lang/typemap.h"

namespace zarn::lang {
namespace {

const char* goScalar(std::string_view name) {
    if (name == "string") return "string";
    if (name == "int") return "int64";
    if (name == "float") return "float64";
    if (name == "bool") return "bool";
    if (name == "date" || name == "datetime" || name == "time") return "time.Time";
    if (name == "uuid") return "string";
    if (name == "bytes") return "[]byte";
    if (name == "json") return "map[string]interface{}";
    if (name == "any") return "interface{}";
    // nullptr sends mapTypeWith on to its List and Map checks, and a name that matches neither is
    // kept.
    return nullptr;
}

// Go puts its list and map markers before the element type, so both closers are empty:
// List<Map<string, int>> becomes []map[string]int64.
constexpr TypeForms kGoForms{goScalar, "[]", "", "map[string]", ""};

// camelFromSnake joins the pieces of a snake-case text: the first as it is,
// each later non-empty one with its first letter upper-cased.
std::string camelFromSnake(std::string_view snake) {
    std::string out;
    out.reserve(snake.size());
    bool first = true;
    std::size_t start = 0;
    // The index runs one past the end so that the last piece, which has no underscore after it, is
    // still emitted.
    for (std::size_t i = 0; i <= snake.size(); ++i) {
        if (i < snake.size() && snake[i] != '_') continue;
        std::string_view piece = snake.substr(start, i - start);
        if (first) {
            out += piece;
            first = false;
        } else if (!piece.empty()) {
            out += toUpper(piece.front());
            out += piece.substr(1);
        }
        start = i + 1;
    }
    return out;
}

}  // namespace

std::string toSnakeCase(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 2);
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (isUpper(c) && i > 0) {
            char prev = s[i - 1];
            // A capital after another capital starts a word only when a lower-case letter follows:
            // userID gives user_id, but userIDs gives user_i_ds because s follows the D.
            bool nextLower = i + 1 < s.size() && isLower(s[i + 1]);
            if (isLower(prev) || (isUpper(prev) && nextLower)) out += '_';
        }
        out += toLower(c);
    }
    // Underscores inserted above sit between two letters, so runs and outer ones come from the
    // input: __user__name_ becomes user_name.
    return collapseUnderscores(out);
}

std::string toCamelCase(std::string_view s) { return camelFromSnake(toSnakeCase(s)); }

std::string toPascalCase(std::string_view s) {
    std::string out = toCamelCase(s);
    if (!out.empty()) out.front() = toUpper(out.front());
    return out;
}

std::string toShoutySnakeCase(std::string_view s) {
    std::string out = toSnakeCase(s);
    for (char& c : out) c = toUpper(c);
    return out;
}

CommentStyle GoAdapter::CommentSyntax() const { return {"//", "/*", "*/"}; }

std::string GoAdapter::FileExtension() const { return ".go"; }

std::string GoAdapter::ImportStatement(std::string_view path, std::string_view alias) const {
    std::string out = "import ";
    if (!alias.empty()) {
        out += alias;
        out += ' ';
    }
    out += '"';
    out += path;
    out += '"';
    return out;
}

Result<MappedType> GoAdapter::MapType(std::string_view typeName) const {
    return mapTypeWith(typeName, kGoForms);
}

LanguageMetadata GoAdapter::Metadata() const {
    return LanguageMetadata{
        "go",
        "1.21+",
        "compiled",
        "chi",
        {"async", "middleware", "error-handling"},
        ".",
        {"github.com/go-chi/chi/v5"},
        "1.0",
    };
}

std::string GoAdapter::NamingConvention(std::string_view name, NamingContext context) const {
    // The snake-case text is its own snake case, so the conversions below
    // start from it directly instead of converting it again.
    std::string snake = toSnakeCase(name);
    switch (context) {
        case ContextType: {
            std::string out = camelFromSnake(snake);
            if (!out.empty()) out.front() = toUpper(out.front());
            return out;
        }
        case ContextValue: return camelFromSnake(snake);
        case ContextConstant: return toShoutySnakeCase(snake);
    }
    return snake;
}

std::string GoAdapter::NullableType(std::string_view typeText) const {
    // A type that is already a pointer is not wrapped twice: *User stays *User, while []string
    // becomes *[]string.
    if (!typeText.empty() && typeText.front() == '*') return std::string(typeText);
    std::string out = "*";
    out += typeText;
    return out;
}

std::string GoAdapter::StructFieldTag(std::string_view fieldName, std::string_view) const {
    // The field name goes in with its casing untouched, so the JSON key stays userID even where
    // the Go field is named UserId.
    return "`json:\"" + std::string(fieldName) + "\"`";
}

}  // namespace zarn::lang
