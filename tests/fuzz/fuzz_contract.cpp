// A fuzz harness for the front end and every emitter: contract text goes
// through the lexer, the parser and the validator, and a valid contract is
// rendered by every registered emitter into memory and compared with the
// previous valid contract as `zarn breaking` would.
//
// Built two ways:
//   - with clang's -fsanitize=fuzzer and -DZARN_LIBFUZZER, LLVMFuzzerTestOneInput
//     is the entry point for libFuzzer;
//   - otherwise as `zarn_fuzz`, a small self-contained mutator for CI:
//       zarn_fuzz [--seconds N] [--runs N] [--seed N] SEED_FILE...
//     It mutates the seed contracts (byte edits, splices and tokens of the
//     language) for a bounded time and number of runs. Build it with
//     -DZARN_SANITIZE=ON to catch memory errors; a crash or an input that
//     runs longer than 10 s fails the run and leaves the input in
//     zarn-fuzz-crash.zarn.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <csignal>

#include "breaking/compare.h"
#include "contract/lexer.h"
#include "contract/parser.h"
#include "contract/validator.h"
#include "cli/emitters.h"
#include "emitter/emitter.h"
#include "format/format.h"
#include "lsp/index.h"

namespace {

const zarn::emitter::Registry& registry() {
    static const zarn::emitter::Registry r = [] {
        zarn::emitter::Registry reg;
        zarn::cli::RegisterAllEmitters(reg);
        return reg;
    }();
    return r;
}

// checkFormat holds zarn fmt to its promises on a file that parses: it
// formats, the formatted text parses to the same contract, and formatting
// it again changes nothing.
void checkFormat(std::string_view text, const zarn::ast::AST& contract) {
    using namespace zarn;
    auto once = format::Format(text);
    if (!once.ok) {
        std::fprintf(stderr, "fmt refused a file that parses: %s\n", once.error.Message.c_str());
        std::abort();
    }
    auto tokens = lexer::Lexer(once.text).Tokenize();
    auto reparsed = tokens.ok() ? parser::Parser(std::move(tokens).value()).Parse() : Result<ast::AST>(tokens.error());
    if (!reparsed.ok() || ast::toJSON(*reparsed) != ast::toJSON(contract)) {
        std::fprintf(stderr, "fmt changed the contract\n");
        std::abort();
    }
    if (format::Format(once.text).text != once.text) {
        std::fprintf(stderr, "fmt is not idempotent\n");
        std::abort();
    }
}

void runOne(std::string_view text) {
    using namespace zarn;
    // The language server indexes whatever the editor holds, broken or not;
    // every range it records lies within the text.
    {
        auto index = lsp::Build(text);
        for (const auto& o : index.occurrences)
            if (o.begin > o.end || o.end > text.size()) std::abort();
        for (const auto& b : index.blocks)
            if (b.begin > b.end || b.end > text.size()) std::abort();
        lsp::LineMap map(text);
        for (const auto& c : index.colored) {
            auto p = map.at(c.begin);
            if (map.offset(p.line, p.character) > c.begin) std::abort();
        }
    }
    auto tokens = lexer::Lexer(text).Tokenize();
    if (!tokens.ok()) return;
    auto parsed = parser::Parser(std::move(tokens).value()).Parse();
    if (!parsed.ok()) return;
    const ast::AST& contract = *parsed;
    checkFormat(text, contract);
    if (!validator::Validate(contract).empty()) return;
    // What an emitter's check accepts, it renders: a failure after the check
    // passed is a refusal that no diagnostic announced.
    const auto& reg = registry();
    auto mustRender = [&](const std::string& name, const std::vector<validator::Diagnostic>& found, Status st) {
        if (!found.empty() || st.ok()) return;
        std::fprintf(stderr, "%s: the check passed but rendering failed: %s\n", name.c_str(), st.error().message().c_str());
        std::abort();
    };
    for (const auto& name : reg.Backends()) {
        emitter::MemorySink sink;
        const auto* b = *reg.Backend(name);
        mustRender(name, b->Check(contract), b->Emit(contract, emitter::ModuleSelection::all(), sink, {}));
    }
    for (const auto& name : reg.Frontends()) {
        emitter::MemorySink sink;
        const auto* f = *reg.Frontend(name);
        mustRender(name, f->Check(contract), f->Emit(contract, sink, {}, nullptr));
    }
    // Successive valid inputs are mutations of one another: compare each
    // with the last, both ways.
    static ast::AST previous;
    (void)breaking::Compare(previous, contract);
    (void)breaking::Compare(contract, previous);
    previous = contract;
}

}  // namespace

#ifdef ZARN_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    runOne(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
#else

namespace {

// Pieces of the contract language, spliced in to reach deeper paths than
// random bytes do.
const char* const kTokens[] = {
    "model ",    "module ",  "action ",    "enum ",     "import ",  "extends ", "input: ",   "output: ",
    "query: ",   "method: ", "path: ",     "prefix: ",  "middleware: ", "description: ", "GET", "POST",
    "DELETE",    "{",        "}",          ":",         "?",        "[]",       "Map<string, ", ">", "List<",
    "@default(", ")",        "\"",         "/:id",      "/:",       ":",        "\n",       "string",  "int",
    "float",     "bool",     "date",       "datetime",  "uuid",     "//",       "\\",       "\xC3\xA4", "\xFF",
    "0",         "1.5",      "-1",         "true",      "class",    "type",     "self",     "new",     "__init__",
};

std::string mutate(std::string s, std::mt19937_64& rng) {
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        switch (rng() % 6) {
            case 0:  // flip a byte
                if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng() & 0xFF);
                break;
            case 1:  // insert a token
                s.insert(pick(s.size() + 1), kTokens[pick(std::size(kTokens))]);
                break;
            case 2: {  // delete a range
                if (s.empty()) break;
                std::size_t at = pick(s.size());
                s.erase(at, 1 + pick(16));
                break;
            }
            case 3: {  // duplicate a range
                if (s.empty()) break;
                std::size_t at = pick(s.size());
                std::string piece = s.substr(at, 1 + pick(64));
                s.insert(pick(s.size() + 1), piece);
                break;
            }
            case 4: {  // replace a word by a token
                std::size_t at = pick(s.size() + 1);
                std::size_t end = s.find_first_of(" \n:{}", at);
                if (end == std::string::npos) end = s.size();
                s.replace(at, end - at, kTokens[pick(std::size(kTokens))]);
                break;
            }
            default:  // swap two lines' worth of text
                if (s.size() > 2) std::swap(s[pick(s.size())], s[pick(s.size())]);
                break;
        }
    }
    return s;
}

std::string current;  // the input being run, saved when the process dies

void saveCurrent() {
    std::ofstream("zarn-fuzz-crash.zarn", std::ios::binary) << current;
}

void onFatal(int sig) {
    saveCurrent();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// An input that runs longer than the watchdog allows is a hang.
void onHang(int) {
    saveCurrent();
    static const char kMsg[] = "zarn_fuzz: an input ran for more than 10 s (saved as zarn-fuzz-crash.zarn)\n";
    (void)!::write(2, kMsg, sizeof kMsg - 1);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    long runs = 1000000;
    std::uint64_t seed = 1;
    std::vector<std::string> corpus;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::atol(argv[++i]);
        } else if (a == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else {
            std::ifstream in(argv[i], std::ios::binary);
            if (!in) {
                std::cerr << "zarn_fuzz: cannot read " << argv[i] << "\n";
                return 2;
            }
            std::ostringstream ss;
            ss << in.rdbuf();
            corpus.push_back(ss.str());
        }
    }
    if (corpus.empty()) corpus.emplace_back("model A { x: int }\nmodule M { action a { method: GET path: /a output: A } }\n");
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS}) std::signal(sig, onFatal);
    std::signal(SIGALRM, onHang);

    std::mt19937_64 rng(seed);
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::duration<double>(seconds);
    long done = 0;
    for (const auto& c : corpus) {
        current = c;
        ::alarm(10);
        runOne(current);
        ++done;
    }
    while (done < runs && std::chrono::steady_clock::now() - start < limit) {
        current = mutate(corpus[static_cast<std::size_t>(rng() % corpus.size())], rng);
        ::alarm(10);
        runOne(current);
        ++done;
    }
    ::alarm(0);
    std::cout << "zarn_fuzz: " << done << " inputs, no failure\n";
    return 0;
}
#endif
