// runtime.py: what every generated route shares, written whole. init_app
// installs the answers of the whole app (404, 405, 500 and the other HTTP
// errors as JSON) and the reading of the raw path; the helpers read a
// request the contract's way (415 for a body that is not JSON, strict types,
// every problem in one 400) and turn a service's answer or failure into a
// response. Where the contract's OpenAPI document is served, init_app also
// adds its route, answering the text openapi.py holds.
#include <string>

#include "backends/python/python.h"
#include "emitter/runtime_files.h"

namespace zarn::python {
namespace {

// runtime/runtime.py is the file as a package that serves the OpenAPI
// document has it; the lines only such a package has stand between a
// "# {serve}" and a "# {/serve}" line. (The document's endpoint holds a
// character no view name has, so no action takes it.)
constexpr std::string_view kServeOpen = "# {serve}";
constexpr std::string_view kServeClose = "# {/serve}";

std::string assembleRuntime(bool servesOpenAPI) {
    const std::string_view text = emitter::RuntimeFile("python", "runtime.py");
    std::string out(kBanner);
    out.reserve(out.size() + text.size());
    bool inServe = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t nl = text.find('\n', at);
        nl = nl == std::string_view::npos ? text.size() : nl + 1;
        const std::string_view line = text.substr(at, nl - at);
        const std::string_view bare = line.substr(0, line.find('\n'));
        at = nl;
        if (bare == kServeOpen || bare == kServeClose) {
            inServe = bare == kServeOpen;
            continue;
        }
        if (!inServe || servesOpenAPI) out += line;
    }
    return out;
}

}  // namespace

std::string runtimeFile(bool servesOpenAPI) {
    static const std::string serving = assembleRuntime(true), plain = assembleRuntime(false);
    return servesOpenAPI ? serving : plain;
}

std::string openapiFile(std::string_view path, std::string_view document) {
    std::string out(kBanner);
    out.reserve(out.size() + 256 + document.size() + document.size() / 8);
    out += "\"\"\"The contract's OpenAPI document, as zarn openapi writes it; init_app\n"
           "(runtime.py) serves it at GET OPENAPI_PATH.\"\"\"\n\nOPENAPI_PATH = ";
    pyAppendStr(out, path, '\'');
    // One literal per line of the document, each but the last with its line
    // break, so the file reads like the document and joins back to it.
    out += "\nOPENAPI_DOCUMENT = (\n";
    std::size_t at = 0;
    while (true) {
        const std::size_t nl = document.find('\n', at);
        out += "    ";
        pyAppendStr(out, document.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl + 1 - at),
                    '\'');
        out += '\n';
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    out += ")\n";
    return out;
}

}  // namespace zarn::python
