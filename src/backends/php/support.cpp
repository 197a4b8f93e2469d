// The runtime support the generated PHP tree shares, kept as real PHP files
// under runtime/ and written as they are, the banner added:
//   app/Models/Zarn/Wire.php            the reader of bodies and queries
//   app/Models/Zarn/InvalidInput.php    its error, every problem as {path, message}
//   app/Http/Zarn/ContractRoute.php     routes matched on the path as sent
//   app/Http/Zarn/UnregisteredMiddleware.php   the stand-in for a middleware alias not registered
//   app/Http/Zarn/Answer.php            the error answers
#include <string>
#include <string_view>

#include "backends/php/php.h"
#include "emitter/runtime_files.h"
#include "emitter/text.h"

namespace zarn::php {

Status emitSupport(emitter::OutputSink& sink) {
    static constexpr std::pair<const char*, const char*> files[] = {
        {"app/Models/Zarn/InvalidInput.php", "InvalidInput.php"},
        {"app/Models/Zarn/Wire.php", "Wire.php"},
        {"app/Http/Zarn/ContractRoute.php", "ContractRoute.php"},
        {"app/Http/Zarn/UnregisteredMiddleware.php", "UnregisteredMiddleware.php"},
        {"app/Http/Zarn/Answer.php", "Answer.php"},
    };
    // Each file opens with "<?php" and a blank line; the banner goes after them.
    constexpr std::string_view open = "<?php\n\n";
    for (const auto& [path, name] : files) {
        std::string_view text = emitter::RuntimeFile("php", name);
        if (text.substr(0, open.size()) == open) text.remove_prefix(open.size());
        std::string out(open);
        out += emitter::Banner("//");
        out += '\n';
        out.append(text);
        if (auto st = sink.Write(path, std::move(out)); !st.ok()) return st;
    }
    return ok();
}

}  // namespace zarn::php
