// app/Http/Zarn/OpenApiDocument.php: the contract's OpenAPI document,
// written in at generation time as a nowdoc, and the action that answers it.
#include <string>
#include <string_view>

#include "backends/php/php.h"
#include "openapi/openapi.h"

namespace zarn::php {
namespace {

bool isLabelByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// endsNowdoc tells whether a line of the text would close a nowdoc labelled
// `label`: PHP takes the label as the end at the start of any line, after
// spaces or tabs, when no label byte follows it.
bool endsNowdoc(std::string_view text, std::string_view label) {
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        std::size_t lead = line.find_first_not_of(" \t");
        if (lead != std::string_view::npos) {
            line.remove_prefix(lead);
            if (line.substr(0, label.size()) == label && (line.size() == label.size() || !isLabelByte(line[label.size()])))
                return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string nowdoc(std::string_view text) {
    std::string label = "ZARN_OPENAPI";
    while (endsNowdoc(text, label)) label += '_';
    std::string out = "<<<'" + label + "'\n";
    out.append(text);
    out += "\n" + label;
    return out;
}

std::string documentFile(std::string_view document, std::string_view servePath) {
    std::string out = fileHead();
    out += "namespace App\\Http\\Zarn;\n\n"
           "use Symfony\\Component\\HttpFoundation\\Response;\n\n"
           "/**\n"
           " * The contract's OpenAPI document, exactly as `zarn openapi` exports it,\n"
           " * served at GET " + phpDocText(servePath) + " (routes/api.php).\n"
           " */\n"
           "final class OpenApiDocument\n{\n"
           "    public const JSON = " + nowdoc(document) + ";\n\n"
           "    public function show(): Response\n    {\n"
           "        return new Response(self::JSON, 200, ['Content-Type' => 'application/json']);\n"
           "    }\n}\n";
    return out;
}

Status emitDocument(const ast::AST& contract, const emitter::EmitOptions& emit, emitter::OutputSink& sink) {
    const config::OpenAPIConfig& options = emit.OpenAPI;
    if (options.Serve.empty()) return ok();
    return sink.Write("app/Http/Zarn/OpenApiDocument.php",
                      documentFile(openapi::ServedDocument(contract, emit.OpenAPIDocument, options), options.Serve));
}

}  // namespace zarn::php
