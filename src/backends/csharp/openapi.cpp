// Runtime/ZarnOpenApi.cs: the contract's OpenAPI document, embedded when the
// tree is generated, and the path MapZarn answers GET with it. The file uses
// nothing beyond System, so the document can be compiled and read back on
// its own.
#include <string>

#include "backends/csharp/csharp.h"
#include "openapi/openapi.h"
#include "support/goquote.h"

namespace zarn::csharp {
namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view withoutTrailingSlash(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

Status checkServePath(const ast::AST& contract, const std::string& serve) {
    if (serve.empty()) return ok();
    // Routing refuses a pattern with an empty segment at start-up, and the
    // server takes "." and ".." out of a request path before routing sees
    // it, so such a path could never be reached.
    std::size_t start = 1;
    for (;;) {
        const std::size_t slash = serve.find('/', start);
        const std::string_view segment =
            std::string_view(serve).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const bool last = slash == std::string::npos;
        if ((segment.empty() && !last) || segment == "." || segment == "..") {
            return errorf("the OpenAPI document's path {} has an empty, \".\" or \"..\" segment, which ASP.NET Core "
                          "routing cannot serve; change {{\"openapi\": {{\"serve\": ...}}}} in zarn.config.json",
                          quote(serve));
        }
        if (last) break;
        start = slash + 1;
    }
    // Routing matches paths ignoring case and a trailing "/": a GET action
    // at such a spelling of the path would make both routes ambiguous.
    for (const auto& m : contract.Modules) {
        for (const auto& a : m.Actions) {
            if (emitter::AsciiUpper(a.Method) != "GET") continue;
            const std::string full = m.Prefix + a.Path;
            if (full.find(':') != std::string::npos) continue;
            if (sameIgnoringCase(withoutTrailingSlash(full), withoutTrailingSlash(serve))) {
                return errorf("module {}, action {}: GET {} is the path ASP.NET Core routing also matches for the "
                              "OpenAPI document at {} (it ignores case and a trailing \"/\"); move one of them",
                              quote(m.Name), quote(a.Name), full, serve);
            }
        }
    }
    return ok();
}

std::string openApiFile(const std::string& document, const config::OpenAPIConfig& options) {
    std::string out = kBanner;
    out += "namespace ZarnGenerated.Runtime;\n\n";
    out += "/// <summary>The contract's OpenAPI document, byte for byte what `zarn openapi` exports (no final line\n";
    out += "/// break), and the path MapZarn answers GET with it as application/json.</summary>\n";
    out += "public static class ZarnOpenApi\n{\n";
    out += "    /// <summary>Where GET answers the document (\"openapi\": {\"serve\": ...} in zarn.config.json).</summary>\n";
    out += "    public const string ServePath = " + csString(options.Serve) + ";\n\n";
    out += "    /// <summary>The document.</summary>\n";
    out += "    public const string Document = " + csRawString(document) + ";\n";
    out += "}\n";
    return out;
}

Status emitOpenApi(const ast::AST& contract, const emitter::EmitOptions& emit, emitter::OutputSink& sink) {
    const config::OpenAPIConfig& options = emit.OpenAPI;
    if (options.Serve.empty()) return ok();
    return sink.Write("Runtime/ZarnOpenApi.cs",
                      openApiFile(openapi::ServedDocument(contract, emit.OpenAPIDocument, options), options));
}

}  // namespace zarn::csharp
