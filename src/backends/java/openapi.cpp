// runtime/OpenApiDocument.java: the contract's OpenAPI document, the text
// `zarn openapi` writes, answered at GET <serve path> by a controller of its
// own (no middleware hook runs there; other methods answer 405 like any
// other path). The document is embedded when the tree is generated: the
// server reads no file and no resource for it.
//
// A class file holds one string constant in at most 65,535 bytes (modified
// UTF-8), and javac folds "a" + "b" into one constant, so the document is
// cut into pieces well below that, joined once when the class loads. Each
// piece is written byte for byte as Latin-1 text (bytes from 0x80 as octal
// escapes) and turned back into those bytes with ISO-8859-1: what goes on
// the wire is exactly the document's bytes, whatever they are, and no
// message converter re-encodes a String on the way out.
#include <string>
#include <string_view>
#include <vector>

#include "backends/java/java.h"
#include "openapi/openapi.h"

namespace zarn::java {
namespace {

// Latin-1 text takes at most two bytes a character in the class file. A
// piece also keeps its chain of "+" short enough for javac to fold.
constexpr std::size_t kPieceBytes = 30000;
constexpr std::size_t kPieceLines = 500;

// pieces cuts the document into pieces of at most kPieceBytes and
// kPieceLines lines, each ending after a line break where one falls within
// the limit.
std::vector<std::string_view> pieces(std::string_view doc) {
    std::vector<std::string_view> out;
    for (;;) {
        std::size_t cut = 0, lines = 0;
        while (lines < kPieceLines) {
            const std::size_t nl = doc.find('\n', cut);
            if (nl == std::string_view::npos || nl >= kPieceBytes) break;
            cut = nl + 1;
            ++lines;
        }
        if (cut == doc.size() || (doc.size() <= kPieceBytes && lines < kPieceLines)) break;
        if (cut == 0) cut = kPieceBytes;  // one line longer than a piece
        out.push_back(doc.substr(0, cut));
        doc.remove_prefix(cut);
    }
    out.push_back(doc);
    return out;
}

// pieceSource writes one piece as a constant expression, a literal for each
// line of the document.
std::string pieceSource(std::string_view piece) {
    std::string s;
    bool first = true;
    while (!piece.empty()) {
        std::size_t end = piece.find('\n');
        end = end == std::string_view::npos ? piece.size() : end + 1;
        s += first ? "            " : "\n            + ";
        s += javaString(piece.substr(0, end), true);
        piece.remove_prefix(end);
        first = false;
    }
    if (first) s += "            \"\"";
    return s;
}

}  // namespace

std::string renderOpenApiDocument(std::string_view document, std::string_view servePath) {
    std::string s = kBanner;
    s += "package " + kRuntimePackage + ";\n\n";
    s += "import java.nio.charset.StandardCharsets;\n";
    s += "import org.springframework.http.MediaType;\n";
    s += "import org.springframework.http.ResponseEntity;\n";
    s += "import org.springframework.web.bind.annotation.GetMapping;\n";
    s += "import org.springframework.web.bind.annotation.RestController;\n\n";
    s += "/**\n";
    s += " * The contract's OpenAPI document, as `zarn openapi` writes it, answered at\n";
    s += " * GET " + javaDoc(servePath) + " as application/json. The texts below hold its bytes, one\n";
    s += " * character each (Latin-1), in pieces a class file can hold.\n";
    s += " */\n";
    s += "@RestController\n";
    s += "public class OpenApiDocument {\n";
    s += "    /** Where the document is served. */\n";
    s += "    public static final String PATH = " + javaString(servePath) + ";\n\n";
    s += "    private static final byte[] DOCUMENT = String.join(\"\",\n";
    const auto parts = pieces(document);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        s += pieceSource(parts[i]);
        s += i + 1 < parts.size() ? ",\n" : "\n";
    }
    s += "    ).getBytes(StandardCharsets.ISO_8859_1);\n\n";
    s += "    /** The document's bytes, exactly; a byte array goes out as it is. */\n";
    s += "    @GetMapping(PATH)\n";
    s += "    public ResponseEntity<byte[]> document() {\n";
    s += "        return ResponseEntity.ok().contentType(MediaType.APPLICATION_JSON).body(DOCUMENT);\n";
    s += "    }\n";
    s += "}\n";
    return s;
}

Status emitOpenApiDocument(const JavaContract& contract, const emitter::EmitOptions& options,
                           emitter::OutputSink& out) {
    const std::string& serve = options.OpenAPI.Serve;
    if (serve.empty()) return ok();
    return out.Write("runtime/OpenApiDocument.java",
                     renderOpenApiDocument(openapi::ServedDocument(contract.Ast, options.OpenAPIDocument, options.OpenAPI),
                                           serve));
}

}  // namespace zarn::java
