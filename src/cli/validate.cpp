// validate and ast: read a contract without generating anything.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unordered_map>

#include "cli/commands.h"
#include "contract/loader.h"
#include "contract/validator.h"
#include "support/fsutil.h"
#include "support/term.h"

namespace zarn::cli {
namespace {

Status checkMaxArgs(const std::vector<std::string>& args, std::size_t max) {
    if (args.size() > max) return errorf("accepts at most {} arg(s), received {}", max, args.size());
    return ok();
}

// load resolves the entry file and loads it without the configured aliases.
Result<loader::LoadResult> loadEntry(const std::vector<std::string>& args) {
    if (auto err = checkMaxArgs(args, 1); !err.ok()) return err.error();
    auto input = config::ResolveInput(args);
    if (!input.ok()) return input.error();
    auto loaded = loader::Parse(*input, nullptr);
    if (!loaded.error.ok()) return loaded.error.error();
    return loaded;
}

}  // namespace

std::shared_ptr<std::vector<std::string>> addPositionals(CLI::App& cmd) {
    auto args = std::make_shared<std::vector<std::string>>();  // shared with the handler
    cmd.add_option("args", *args)->group("");
    return args;
}

Command addValidate(CLI::App& root) {
    auto* cmd = root.add_subcommand("validate", "Parse and validate a .zarn contract file");
    cmd->footer("Examples:\n  zarn validate\n  zarn validate zarn/app.zarn");
    auto args = addPositionals(*cmd);
    return {cmd, [args]() -> Status {
                auto loaded = loadEntry(*args);
                if (!loaded.ok()) return loaded.error();
                auto errors = validator::Validate(loaded->contract);
                if (!errors.empty()) {
                    std::string out;
                    for (const auto& e : errors) out += term::red("error: ") + e + "\n";
                    std::fputs(out.c_str(), stderr);
                    std::exit(1);
                }
                std::cout << term::green("✓") << " Contract is valid\n";
                return ok();
            }};
}

Command addAst(CLI::App& root) {
    auto* cmd = root.add_subcommand("ast", "Dump the AST JSON for a .zarn contract file");
    cmd->footer("Examples:\n  zarn ast\n  zarn ast zarn/app.zarn");
    auto args = addPositionals(*cmd);
    return {cmd, [args]() -> Status {
                auto loaded = loadEntry(*args);
                if (!loaded.ok()) return loaded.error();
                std::string out = ast::toJSON(loaded->contract);
                out.push_back('\n');
                std::fwrite(out.data(), 1, out.size(), stdout);
                return ok();
            }};
}

void printValidationErrors(const std::vector<std::string>& errors, const std::vector<std::string>& files) {
    std::unordered_map<std::string, std::vector<std::string>> sources;
    for (const auto& path : files) {
        auto text = fs::readFile(path);
        if (!text.ok()) continue;
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (;;) {
            std::size_t nl = text->find('\n', start);
            if (nl == std::string::npos) {
                lines.push_back(text->substr(start));
                break;
            }
            lines.push_back(text->substr(start, nl - start));
            start = nl + 1;
        }
        sources[fs::base(path)] = std::move(lines);
    }

    std::string out;
    for (const auto& msg : errors) {
        out += term::red("  error: ") + msg + "\n";
        // "file.zarn:12: message" -> file, line.
        std::size_t c1 = msg.find(':');
        if (c1 == std::string::npos) continue;
        std::size_t c2 = msg.find(':', c1 + 1);
        if (c2 == std::string::npos) continue;
        std::string_view num(msg.data() + c1 + 1, c2 - c1 - 1);
        std::size_t i = 0;
        while (i < num.size() && (num[i] == ' ' || num[i] == '\t' || num[i] == '\n' || num[i] == '\r')) ++i;
        bool negative = false;
        if (i < num.size() && (num[i] == '+' || num[i] == '-')) negative = num[i++] == '-';
        long long n = 0;
        std::size_t digits = 0;
        while (i < num.size() && num[i] >= '0' && num[i] <= '9' && n < 1000000000000LL) {
            n = n * 10 + (num[i++] - '0');
            ++digits;
        }
        if (digits == 0 || negative || n <= 0) continue;
        auto it = sources.find(msg.substr(0, c1));
        if (it == sources.end() || static_cast<long long>(it->second.size()) < n) continue;
        std::string gutter = term::dim(fmt::format("{:4d}", n));
        out += "  " + gutter + " │\n";
        out += "  " + gutter + " │ " + it->second[static_cast<std::size_t>(n - 1)] + "\n";
        out += "  " + term::dim("    ") + " │\n";
    }
    std::fputs(out.c_str(), stderr);
}

}  // namespace zarn::cli
