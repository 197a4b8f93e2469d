// routes/openapi.ts: the contract's OpenAPI document, embedded as text when
// the tree is generated, and the router factory that serves it.
#include "backends/node/node.h"
#include "emitter/tshelpers/tstext.h"
#include "openapi/openapi.h"

namespace zarn::node {
namespace {

// appendPathPattern writes the serving path as a regular expression literal
// that matches it as Express matches a route path: case-insensitive, with an
// optional trailing slash. Every character stands for itself, so a path the
// configuration gives never reads as route syntax under Express 4 or 5.
void appendPathPattern(std::string& out, std::string_view path) {
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    out += "/^";
    for (char c : path) {
        if (std::string_view("\\^$.|?*+()[]{}/").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    out += "\\/?$/i";
}

}  // namespace

Status emitOpenAPIRoute(const ast::AST& contract, const emitter::EmitOptions& options, emitter::OutputSink& sink) {
    const std::string& path = options.OpenAPI.Serve;
    std::string out(kBanner);
    if (path.empty()) {
        // Serving is turned off: the factory stays, so a server wired as the
        // README says builds either way, and registers nothing.
        out += "// The configuration says \"openapi\": {\"serve\": false}: no route serves the\n"
               "// contract's OpenAPI document.\n"
               "export function openapiRouter(_router: any): void {}\n";
        return sink.Write("routes/openapi.ts", std::move(out));
    }
    out += "import { knownRoute } from './runtime';\n\n";
    out += "// The contract's OpenAPI document, as `zarn openapi` writes it.\n";
    out += "export const openapiDocument =\n  ";
    tshelpers::AppendQuoted(out, openapi::ServedDocument(contract, options.OpenAPIDocument, options.OpenAPI));
    out += ";\n\n";
    out += "// openapiRouter serves openapiDocument at GET ";
    out += path;
    out += ", byte for byte, as\n// application/json, behind no middleware.\n";
    out += "export function openapiRouter(router: any): void {\n";
    out += "  router.get(";
    appendPathPattern(out, path);
    out += ", (_req: any, res: any) => {\n";
    out += "    res.type('application/json').send(openapiDocument);\n";
    out += "  });\n";
    out += "  knownRoute(router, 'GET', ";
    tshelpers::AppendQuoted(out, path);
    out += ");\n}\n";
    return sink.Write("routes/openapi.ts", std::move(out));
}

}  // namespace zarn::node
