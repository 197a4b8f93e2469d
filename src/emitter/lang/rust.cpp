/*
 * Spells contract types, identifiers, imports and serde attributes as Rust source. Naming rests on
 * rustSnakeCase: rustPascalCase rebuilds its pieces, constants upper-case it, and StructFieldTag
 * compares against it to decide whether a rename is needed. MapType supplies only the Rust scalar
 * table and wrappers, and mapTypeWith does the walk.
 */
#include "emitter/lang/rust.h"

#include "emitter/lang/casing.h"
#include "emitter/lang/typemap.h"

namespace zarn::lang {
namespace {

// Unlike Go there is no entry for "time": it stays as written.
const char* rustScalar(std::string_view name) {
    if (name == "string" || name == "date" || name == "datetime" || name == "uuid") return "String";
    if (name == "int") return "i64";
    if (name == "float") return "f64";
    if (name == "bool") return "bool";
    if (name == "bytes") return "Vec<u8>";
    if (name == "json" || name == "any") return "serde_json::Value";
    return nullptr;
}

// Each opener needs its closer, which mapTypeWith adds once per layer: List<Map<string, int>>
// becomes Vec<HashMap<String, i64>>.
constexpr TypeForms kRustForms{rustScalar, "Vec<", ">", "HashMap<String, ", ">"};

}  // namespace

std::string rustSnakeCase(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 2);
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (isUpper(c) && i > 0) {
            char prev = s[i - 1];
            // Whatever precedes a capital, other than a capital or an underscore, ends a word, so
            // userID gives user_id.
            if (!isUpper(prev) && prev != '_') out += '_';
        }
        out += toLower(c);
    }
    return collapseUnderscores(out);
}

std::string rustPascalCase(std::string_view s) {
    // Capitals inside a run are already lost at this point, so HTTPServer comes out as Httpserver.
    std::string snake = rustSnakeCase(s);
    std::string out;
    out.reserve(snake.size());
    bool startOfPiece = true;
    for (char c : snake) {
        if (c == '_') {
            startOfPiece = true;
            continue;
        }
        out += startOfPiece ? toUpper(c) : c;
        startOfPiece = false;
    }
    return out;
}

CommentStyle RustAdapter::CommentSyntax() const { return {"//", "/*", "*/"}; }

std::string RustAdapter::FileExtension() const { return ".rs"; }

std::string RustAdapter::ImportStatement(std::string_view path, std::string_view alias) const {
    std::string out = "use ";
    out += path;
    if (!alias.empty()) {
        out += " as ";
        out += alias;
    }
    out += ';';
    return out;
}

Result<MappedType> RustAdapter::MapType(std::string_view typeName) const {
    return mapTypeWith(typeName, kRustForms);
}

// Version is the oldest Rust the generated crate builds with: the tokio 1.x
// releases it resolves to need 1.85.
LanguageMetadata RustAdapter::Metadata() const {
    // Values are matched to the fields by position, so two swapped strings would still compile.
    return LanguageMetadata{
        "rust",
        "1.85+",
        "compiled",
        "axum",
        {"async", "serde", "error-handling"},
        "src",
        {"axum", "serde", "tokio"},
        "1.0",
    };
}

std::string RustAdapter::NamingConvention(std::string_view name, NamingContext context) const {
    switch (context) {
        case ContextType: return rustPascalCase(name);
        case ContextConstant: {
            std::string out = rustSnakeCase(name);
            for (char& c : out) c = toUpper(c);
            return out;
        }
        case ContextValue: break;
    }
    return rustSnakeCase(name);
}

std::string RustAdapter::NullableType(std::string_view typeText) const {
    // substr clamps to the text's length, so a type shorter than seven characters is simply
    // compared whole.
    if (typeText.substr(0, 7) == "Option<") return std::string(typeText);
    return "Option<" + std::string(typeText) + ">";
}

std::string RustAdapter::StructFieldTag(std::string_view fieldName, std::string_view) const {
    // This is the conversion that names Rust fields, so the two must change together. user_id
    // needs no attribute, while userId becomes the field user_id and needs a rename to keep its
    // JSON key.
    if (rustSnakeCase(fieldName) == fieldName) return "";
    return "#[serde(rename = \"" + std::string(fieldName) + "\")]";
}

}  // namespace zarn::lang
