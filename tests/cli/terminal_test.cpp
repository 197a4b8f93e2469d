// What the command line tells a user beyond the results: colour only where a
// terminal shows it, the nearest command or flag for a mistype, and the
// contract errors as JSON for editors and CI.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run.h"

namespace zarn {
namespace {

using namespace clitest;

// runOnTerminal runs zarn with standard output and error on a pseudo-terminal
// and returns what the terminal received.
std::string runOnTerminal(const std::vector<std::string>& args, const std::string& cwd,
                          const std::vector<std::string>& env) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process
    // itself.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The slave side can be opened only after grantpt and unlockpt succeed. The returned text is a
    // marker that the colour test looks for to skip its terminal checks.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "<no pty>";
    // ptsname returns a pointer to storage it may reuse, so the name is copied into a string
    // before the fork.
    std::string slave = ::ptsname(master);
    std::vector<std::string> argv{ZARN_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    // putenv takes a non-const pointer and keeps it instead of copying the text, so the child
    // needs writable strings that live until execv.
    std::vector<std::string> envCopy = env;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        // The parent never opens the slave side. If it held it open too, the read loop below would
        // not see the end of output when the child exits and would sit out its poll timeout.
        int fd = ::open(slave.c_str(), O_RDWR);
        if (fd < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
        ::unsetenv("FORCE_COLOR");
        ::unsetenv("NO_COLOR");
        ::setenv("TERM", "xterm", 1);
        // The caller's entries come after the defaults above so that they win: "TERM=dumb"
        // replaces the xterm value just set.
        for (auto& e : envCopy) ::putenv(e.data());
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        // execv wants an array of char pointers that ends in a null. The pointers lead into argv,
        // which must not change after this.
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        ::execv(cargv[0], cargv.data());
        ::_exit(127);
    }
    std::string out;
    char buf[4096];
    for (;;) {
        // The 10 seconds bound each wait for more output, not the whole run, since every chunk
        // received starts the limit again. A timeout or a poll error ends the loop with what has
        // been collected so far.
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) break;
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the child has closed the terminal
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::waitpid(pid, nullptr, 0);
    ::close(master);
    return out;
}

// The table runs zarn with its output in files, where colour depends on the variables and the flag
// alone. The checks after it use a pseudo-terminal, where colour is expected by default.
TEST(Terminal, ColourOnlyWhereItBelongs) {
    Scratch s;
    spit(s.path() + "/bad.zarn", "model User {\n  role: Rol\n}\nenum Role { a }\n");
    const std::string plain = "error: bad.zarn:2: model \"User\", field \"role\": undefined type \"Rol\" "
                              "(did you mean \"Role\"?)\n";
    // substr(7) drops the seven characters of "error: ", which are put back inside the red
    // sequence. The reset follows the space, so the rest of the line is the same in both forms.
    const std::string coloured = "\x1b[31merror: \x1b[0m" + plain.substr(7);
    // Process puts FORCE_COLOR=1 ahead of these entries, so a row overrides it by naming the
    // variable again. The rows expect --color to beat both variables, and FORCE_COLOR=1 to beat
    // NO_COLOR=1.
    struct Case {
        std::vector<std::string> env;
        std::vector<std::string> flags;
        bool colour;
    } cases[] = {
        {{"FORCE_COLOR="}, {}, false},  // a file is not a terminal
        {{"FORCE_COLOR=1"}, {}, true},
        {{"FORCE_COLOR=0"}, {}, false},
        {{"FORCE_COLOR=1", "NO_COLOR=1"}, {}, true},
        {{"FORCE_COLOR=1"}, {"--color", "never"}, false},
        {{"FORCE_COLOR=", "NO_COLOR=1"}, {"--color=always"}, true},
        {{"FORCE_COLOR="}, {"--color", "auto"}, false},
    };
    for (const auto& c : cases) {
        // The flags go before the command here; the position after it is checked below the loop.
        std::vector<std::string> args = c.flags;
        args.insert(args.end(), {"validate", "bad.zarn"});
        auto r = run(args, s.path(), c.env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.colour ? coloured : plain) << testing::PrintToString(c.env) << testing::PrintToString(c.flags);
    }
    // The flag may also follow the command.
    auto r = run({"validate", "bad.zarn", "--color", "never"}, s.path());
    // No environment was passed to this run, so FORCE_COLOR=1 still applies and plain text shows
    // that the trailing flag was obeyed.
    EXPECT_EQ(r.err, plain);
    r = run({"--color", "sometimes", "validate", "bad.zarn"}, s.path(), {"FORCE_COLOR="});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: --color: sometimes not in {auto,always,never}\n");

    // On a terminal: coloured, unless NO_COLOR or a dumb terminal says otherwise.
    spit(s.path() + "/ok.zarn", "model A { }\n");
    // This run only probes for a pseudo-terminal. The skip leaves the test at this point, after
    // the checks on file output have already run.
    if (runOnTerminal({"--version"}, s.path(), {}) == "<no pty>") GTEST_SKIP() << "no pseudo-terminals here";
    // The program writes "\n", and the terminal's output processing turns it into "\r\n" before
    // the master side reads it.
    EXPECT_EQ(runOnTerminal({"validate", "ok.zarn"}, s.path(), {}), "\x1b[32m✓\x1b[0m Contract is valid\r\n");
    EXPECT_EQ(runOnTerminal({"validate", "ok.zarn"}, s.path(), {"NO_COLOR=1"}), "✓ Contract is valid\r\n");
    EXPECT_EQ(runOnTerminal({"validate", "ok.zarn"}, s.path(), {"TERM=dumb"}), "✓ Contract is valid\r\n");
    EXPECT_EQ(runOnTerminal({"--color", "never", "validate", "ok.zarn"}, s.path(), {}), "✓ Contract is valid\r\n");
}

TEST(Terminal, MistypesSuggestTheNearestCommandOrFlag) {
    Scratch s;
    const std::string commands = "; run `zarn --help` to see the commands\n";
    const std::string generateFlags = "; run `zarn generate --help` to see its flags\n";
    // err is the text after the "Error: " prefix, which the loop adds. A word close to no known
    // name, such as frobnicate or --zzzzzz, gets the help hint but no suggestion, and a wrong help
    // topic gets a suggestion but no hint.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"generat"}, "The following argument was not expected: generat (did you mean `generate`?)" + commands},
        {{"gen"}, "The following argument was not expected: gen (did you mean `generate`?)" + commands},
        {{"valdate", "x.zarn"},
         "The following arguments were not expected: x.zarn valdate (did you mean `validate`?)" + commands},
        {{"frobnicate"}, "The following argument was not expected: frobnicate" + commands},
        {{"--verison"}, "The following argument was not expected: --verison (did you mean `--version`?)" + commands},
        {{"generate", "--dryrun"},
         "The following argument was not expected: --dryrun (did you mean `--dry-run`?)" + generateFlags},
        {{"generate", "--back", "node"},
         "The following argument was not expected: --back (did you mean `--backend`?)" + generateFlags},
        {{"generate", "--frontent=none"},
         "The following argument was not expected: --frontent=none (did you mean `--frontend`?)" + generateFlags},
        {{"generate", "--colour", "never"},
         "The following argument was not expected: --colour (did you mean `--color`?)" + generateFlags},
        {{"generate", "--zzzzzz"}, "The following argument was not expected: --zzzzzz" + generateFlags},
        {{"help", "generat"}, "unknown help topic \"generat\" (did you mean `generate`?)\n"},
    };
    for (const auto& c : cases) {
        // An empty FORCE_COLOR keeps escape codes out of standard error, so the whole text can be
        // compared exactly.
        auto r = run(c.args, s.path(), {"FORCE_COLOR="});
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Error: " + c.err) << testing::PrintToString(c.args);
    }
}

TEST(Terminal, ContractErrorsAsJSON) {
    Scratch s;
    // The import order, a before b, is the order in which the errors are expected below. Both
    // files share a base name, so only the folder tells them apart.
    spit(s.path() + "/zarn/app.zarn", "import \"a/types.zarn\"\nimport \"b/types.zarn\"\n");
    spit(s.path() + "/zarn/a/types.zarn", "enum Role { a }\nmodel User {\n  role: Rol\n}\n");
    spit(s.path() + "/zarn/b/types.zarn", "model Post {\n  views: int @default(007)\n}\n");
    // The suggestion has a key of its own and is left out of the message, unlike in the text form.
    // An error without one has no such key, and these validation errors carry a line but no
    // column.
    const std::string doc =
        "[\n"
        "  {\n"
        "    \"file\": \"zarn/a/types.zarn\",\n"
        "    \"line\": 3,\n"
        "    \"message\": \"model \\\"User\\\", field \\\"role\\\": undefined type \\\"Rol\\\"\",\n"
        "    \"suggestion\": \"Role\"\n"
        "  },\n"
        "  {\n"
        "    \"file\": \"zarn/b/types.zarn\",\n"
        "    \"line\": 2,\n"
        "    \"message\": \"model \\\"Post\\\", field \\\"views\\\": @default for int must be a number without "
        "leading zeros, got 007\"\n"
        "  }\n"
        "]\n";
    // FORCE_COLOR=1 is in force for this run, so the exact comparison also shows that the JSON
    // carries no colour codes.
    auto r = run({"validate", "zarn/app.zarn", "--format", "json"}, s.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, doc);
    EXPECT_EQ(r.err, "");

    // generate prints the same document for its validation failure; the
    // failure itself stays on standard error.
    r = run({"generate", "--input", "zarn/app.zarn", "--backend", "node", "--format=json"}, s.path(),
            {"FORCE_COLOR="});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, doc);
    EXPECT_EQ(r.err, "Error: contract validation failed\n");

    // Text output is unchanged, and each excerpt comes from its own file
    // although both are called types.zarn.
    r = run({"generate", "--input", "zarn/app.zarn", "--backend", "node"}, s.path(), {"FORCE_COLOR="});
    EXPECT_EQ(r.err,
              "  error: types.zarn:3: model \"User\", field \"role\": undefined type \"Rol\" (did you mean \"Role\"?)\n"
              "     3 │\n"
              "     3 │   role: Rol\n"
              "       │\n"
              "  error: types.zarn:2: model \"Post\", field \"views\": @default for int must be a number without "
              "leading zeros, got 007\n"
              "     2 │\n"
              "     2 │   views: int @default(007)\n"
              "       │\n"
              "Error: contract validation failed\n");

    // With both files valid the result must be an empty array, not empty output. The a file stays
    // valid from here on, so each syntax case below yields one error, from b.
    spit(s.path() + "/zarn/b/types.zarn", "model Post { }\n");
    spit(s.path() + "/zarn/a/types.zarn", "model User { }\n");
    r = run({"validate", "zarn/app.zarn", "--format", "json"}, s.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[]\n");

    // A file that does not lex or parse is one located error in the same
    // document, from validate and from generate; the text of generate's
    // failure stays as it was.
    const struct {
        const char* text;
        const char* json;
    } syntax[] = {
        {"model Post {\n  views: int @default(1\n}\n",
         "[\n  {\n    \"file\": \"zarn/b/types.zarn\",\n    \"line\": 3,\n    \"column\": 1,\n"
         "    \"message\": \"expected \\\")\\\", got \\\"}\\\"\"\n  }\n]\n"},
        {"model Pöst { } # views\n",
         "[\n  {\n    \"file\": \"zarn/b/types.zarn\",\n    \"line\": 1,\n    \"column\": 16,\n"
         "    \"message\": \"unexpected character '#'\"\n  }\n]\n"},
        {"module M {\n  action Get { path: /x }\n}\n",
         "[\n  {\n    \"file\": \"zarn/b/types.zarn\",\n    \"line\": 2,\n    \"column\": 10,\n"
         "    \"message\": \"action \\\"Get\\\": missing required field \\\"method\\\"\"\n  }\n]\n"},
    };
    for (const auto& c : syntax) {
        spit(s.path() + "/zarn/b/types.zarn", c.text);
        r = run({"validate", "zarn/app.zarn", "--format", "json"}, s.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.json);
        EXPECT_EQ(r.err, "");
        // The same broken file goes through generate, which must print an identical document and
        // add its own failure line on standard error.
        r = run({"generate", "--input", "zarn/app.zarn", "--backend", "node", "--format=json"}, s.path(),
                {"FORCE_COLOR="});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.json);
        EXPECT_EQ(r.err, "Error: contract validation failed\n");
    }
}

}  // namespace
}  // namespace zarn
