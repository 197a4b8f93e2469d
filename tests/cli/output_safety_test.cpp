// What zarn may touch on disk: only files it wrote, only inside the output
// folder, never the project's own contracts, configuration or home; and a
// failure says what was and was not written. Each case looks at the files
// on disk before and after the command.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <sys/file.h>
#include <sys/resource.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "run.h"

namespace zarn {
namespace {

using namespace clitest;
using namespace std::chrono_literals;

const std::string kError = "\x1b[31mError: \x1b[0m";
const std::string kCheck = "\x1b[32m✓\x1b[0m";

// Every regular file and symbolic link below root, relative, with its bytes
// (a link shows as "-> target").
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> out;
    if (!stdfs::exists(root)) return out;
    for (auto it = stdfs::recursive_directory_iterator(root); it != stdfs::recursive_directory_iterator(); ++it) {
        const std::string rel = stdfs::relative(it->path(), root).string();
        if (it->is_symlink()) {
            out[rel] = "-> " + stdfs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            out[rel] = slurp(it->path().string());
        }
    }
    return out;
}

// A project made by `zarn init`, generating into ./generated.
class Project : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(run({"init"}, dir()).status, 0); }
    const std::string& dir() const { return scratch_.path(); }
    std::string at(const std::string& rel) const { return dir() + "/" + rel; }
    void config(const std::string& out) {
        spit(at("zarn/zarn.config.json"), R"({"input": "app.zarn", "backend": "node", "frontend": "typescript", "out": ")" +
                                              out + R"(", "aliases": {"models": "models", "modules": "modules"}})");
    }
    RunResult zarn(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        return run(args, dir(), std::move(env));
    }

private:
    Scratch scratch_;
};

TEST_F(Project, ForeignFilesSurviveGenerateWatchAndClean) {
    spit(at("generated/package.json"), "{\"name\": \"my-app\"}\n");
    spit(at("generated/src/server.ts"), "export const mine = 1;\n");
    const auto before = snapshot(dir());
    const std::string refused = kError + "refusing to replace 1 file(s) zarn did not write in " + at("generated") +
                                ": package.json (move them away, or pass --force to replace them)\n";

    for (const auto& args : std::vector<std::vector<std::string>>{{"generate"}, {"generate", "--incremental"}}) {
        auto r = zarn(args);
        EXPECT_EQ(r.status, 1) << args.size();
        EXPECT_EQ(r.err, refused);
        EXPECT_EQ(snapshot(dir()), before) << "nothing may be written when one file is refused";
    }

    {
        Process watch({"watch"}, dir());
        EXPECT_TRUE(watch.waitUntil([](const std::string&, const std::string& e) { return !e.empty(); }, 8s));
        watch.signal(SIGINT);
        EXPECT_EQ(watch.wait(5s), 0);
        EXPECT_NE(watch.err().find("refusing to replace 1 file(s)"), std::string::npos) << watch.err();
    }
    EXPECT_EQ(snapshot(dir()), before);

    // With --force the refused file is replaced; the other one is left alone.
    auto r = zarn({"generate", "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(slurp(at("generated/package.json")).find("@zarn/generated"), std::string::npos);
    EXPECT_EQ(slurp(at("generated/src/server.ts")), "export const mine = 1;\n");
    // From now on the file is zarn's, and an incremental run goes through.
    stdfs::last_write_time(at("zarn/modules/auth.zarn"), stdfs::last_write_time(at("zarn/modules/auth.zarn")) + 10s);
    r = zarn({"generate", "--incremental"});
    EXPECT_EQ(r.status, 0) << r.err;

    // clean --dry-run removes nothing; clean removes exactly zarn's files.
    const auto generated = snapshot(dir());
    r = zarn({"clean", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  types/users.ts\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("server.ts"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Would keep 1 file zarn did not write in ./generated\n"), std::string::npos) << r.out;
    EXPECT_EQ(snapshot(dir()), generated);

    r = zarn({"clean"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kCheck + " Cleaned \x1b[1m" + at("generated") + "\x1b[0m\n" +
                         "Kept 1 file zarn did not write in ./generated\n");
    auto after = snapshot(dir());
    EXPECT_EQ(after.count("generated/src/server.ts"), 1u);
    for (const auto& [path, text] : after) EXPECT_TRUE(path.rfind("generated/", 0) != 0 || path == "generated/src/server.ts") << path;
    EXPECT_FALSE(stdfs::exists(at("generated/types")));  // folders left empty go too
    EXPECT_TRUE(stdfs::exists(at("zarn/models/user.zarn")));
}

TEST_F(Project, CleanKeepsMarkersTheApplicationExtended) {
    ASSERT_EQ(zarn({"generate", "--backend", "python", "--frontend", "none"}).status, 0);
    spit(at("generated/routes/__init__.py"), slurp(at("generated/routes/__init__.py")) + "from .extra import *\n");
    auto r = zarn({"clean"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(snapshot(at("generated")),
              (std::map<std::string, std::string>{
                  {"routes/__init__.py", "# AUTO-GENERATED BY ZARN\nfrom .extra import *\n"}}));
}

// Only a banner on the first line makes a file zarn's; a user's file that
// quotes it further down is kept by clean and refused by generate.
TEST_F(Project, AFileQuotingTheBannerBelowItsFirstLineStaysTheUsers) {
    ASSERT_EQ(zarn({"generate", "--frontend", "none"}).status, 0);
    const std::string mine = "// Notes on the generated code.\n//\n// AUTO-GENERATED BY ZARN — DO NOT EDIT marks it.\n";
    spit(at("generated/notes.ts"), mine);
    spit(at("generated/client/api.ts"), mine);  // a file only the client writes
    auto r = zarn({"generate"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("refusing to replace 1 file(s) zarn did not write in " + at("generated") + ": client/api.ts"),
              std::string::npos)
        << r.err;
    r = zarn({"clean"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(snapshot(at("generated")), (std::map<std::string, std::string>{{"client/api.ts", mine}, {"notes.ts", mine}}));
}

// A run stopped before it created a file leaves the file's entry pending; a
// file the user puts under that name later is theirs, for clean too.
TEST_F(Project, CleanKeepsAFileMadeUnderANameAStoppedRunNeverWrote) {
    ASSERT_EQ(zarn({"generate"}).status, 0);
    const std::string manifest = at("generated/.zarn-manifest.json");
    std::string text = slurp(manifest);
    const std::string entry = "\"types/users.ts\": \"";
    const auto at_ = text.find(entry);
    ASSERT_NE(at_, std::string::npos) << text;
    text.insert(at_ + entry.size(), "pending:");
    spit(manifest, text);
    spit(at("generated/types/users.ts"), "export const mine = 1;\n");
    auto r = zarn({"clean"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(snapshot(at("generated")), (std::map<std::string, std::string>{{"types/users.ts", "export const mine = 1;\n"}}));
}

// A run killed while it replaced a file leaves the temporary file it was
// about to rename; the next generate and clean remove such files, and only
// those: a user's file that merely looks like one stays.
TEST_F(Project, TemporaryFilesOfAKilledRunAreRemovedByTheNextRunAndClean) {
    ASSERT_EQ(zarn({"generate"}).status, 0);
    const std::vector<std::string> stale{"interfaces/.IUsersService.ts.zarn-tmp-4242-0",
                                         ".zarn-manifest.json.zarn-tmp-4242-1", "types/.users.ts.zarn-tmp-77-12"};
    const std::vector<std::string> mine{"interfaces/.IUsersService.ts.tmp4242-0", "interfaces/IUsersService.ts.zarn-tmp-1-2",
                                        "types/.users.ts.zarn-tmp-77", "types/.users.ts.zarn-tmp-x-1", ".zarn-tmp-1-2"};
    for (const char* command : {"generate", "clean"}) {
        SCOPED_TRACE(command);
        for (const auto& f : stale) spit(at("generated/" + f), "half a file");
        for (const auto& f : mine) spit(at("generated/" + f), "mine\n");
        auto r = zarn({command});
        EXPECT_EQ(r.status, 0) << r.err;
        for (const auto& f : stale) EXPECT_FALSE(stdfs::exists(at("generated/" + f))) << f;
        for (const auto& f : mine) EXPECT_EQ(slurp(at("generated/" + f)), "mine\n") << f;
    }
    // Nothing else is left over by clean: only the user's files remain.
    EXPECT_EQ(snapshot(at("generated")).size(), mine.size());
}

TEST_F(Project, OutputFoldersThatHoldTheProjectAreRefused) {
    struct Case {
        std::string out;
        std::string shown;
        std::string why;
        std::string home;
    } cases[] = {
        {"..", dir(), "it holds the project configuration", ""},
        {"models", at("zarn/models"), "it holds the contract file " + at("zarn/models/user.zarn"), ""},
        {"../../../../../../../../..", "/", "it is the file-system root", ""},
        {"../h", at("h"), "it is the home folder", "HOME=" + at("h")},
        {"../h", at("h"), "it holds the home folder", "HOME=" + at("h/me")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        config(c.out);
        stdfs::create_directories(at("h/me"));
        const auto start = snapshot(dir());
        std::vector<std::string> env;
        if (!c.home.empty()) env.push_back(c.home);
        for (const char* verb : {"generate", "clean"}) {
            auto r = zarn({verb}, env);
            EXPECT_EQ(r.status, 1) << verb;
            EXPECT_EQ(r.err, kError + "refusing to " + (verb == std::string("clean") ? "remove " : "write into ") +
                                 c.shown + ": " + c.why + "\n");
            EXPECT_EQ(snapshot(dir()), start) << verb;
        }
    }
}

// Without a configuration file nothing marks the current folder as the
// project's: an empty folder may take the output of a contract beside it.
TEST_F(Project, AnEmptyFolderWithoutConfigurationTakesTheOutput) {
    stdfs::create_directories(at("e"));
    spit(at("api.zarn"), "model A {\n  id: int\n}\n");
    auto r = run({"generate", "--out", ".", "--input", "../api.zarn", "--backend", "node", "--frontend", "none"},
                 at("e"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(stdfs::exists(at("e/types/index.ts")));
    // A configuration file in the folder still keeps the output out of it.
    spit(at("e/zarn.config.json"), R"({"input": "../api.zarn", "backend": "node", "out": "."})");
    r = run({"generate"}, at("e"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("it holds the project configuration"), std::string::npos) << r.err;
}

// Contract files that lie in the output folder only through a link, of
// their folder or of the file itself, are found there all the same.
TEST_F(Project, ContractFilesLinkedFromTheOutputAreRefused) {
    struct Case {
        const char* name;
        std::string linked;  // moved into the output folder, a link left in its place
        std::string named;   // how the message names the contract file
    } cases[] = {
        {"a linked folder", "zarn/models", at("zarn/models/")},
        {"a linked file", "zarn/models/user.zarn", at("zarn/models/user.zarn")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stdfs::remove_all(at("zarn"));
        stdfs::remove_all(at("generated"));
        ASSERT_EQ(run({"init"}, dir()).status, 0);
        const std::string moved = at("generated/" + stdfs::path(c.linked).filename().string());
        stdfs::create_directories(at("generated"));
        stdfs::rename(at(c.linked), moved);
        stdfs::create_symlink(moved, at(c.linked));
        const auto start = snapshot(dir());
        auto r = zarn({"generate"});
        EXPECT_EQ(r.status, 1);
        const std::string want = kError + "refusing to write into " + at("generated") + ": it holds the contract file ";
        EXPECT_EQ(r.err.rfind(want + c.named, 0), 0u) << r.err;
        EXPECT_EQ(snapshot(dir()), start);
    }
}

TEST_F(Project, SymbolicLinksInsideTheOutputAreNeverFollowed) {
    Scratch elsewhere;
    spit(elsewhere.path() + "/users.ts", "my notes\n");
    ASSERT_EQ(zarn({"generate"}).status, 0);
    stdfs::remove_all(at("generated/types"));
    stdfs::create_directory_symlink(elsewhere.path(), at("generated/types"));

    auto r = zarn({"generate"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kError + at("generated/types") + " is a symbolic link; zarn writes only inside the output folder " +
                         at("generated") + "\n");
    r = zarn({"clean"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(snapshot(elsewhere.path()), (std::map<std::string, std::string>{{"users.ts", "my notes\n"}}));
    EXPECT_TRUE(stdfs::is_symlink(at("generated/types")));  // the link itself is the user's
}

// A folder of the output swapped for a link to another tree while a run
// goes on: nothing a run does may land in that tree, whenever the swap
// comes. Each of a few rounds swaps generated/interfaces back and forth with
// a link while generate, then clean, run over a thousand modules; the other
// tree holds files zarn would take for its own, so a run that followed the
// link would replace or remove them.
TEST_F(Project, AFolderSwappedForALinkMidRunLeadsNowhereElse) {
    std::string many;
    for (int i = 0; i < 1000; ++i)
        many += "module M" + std::to_string(i) + " {\n  prefix: /m" + std::to_string(i) +
                "\n  action Get {\n    method: GET\n    path: /get\n    output: User\n  }\n}\n";
    spit(at("zarn/modules/many.zarn"), many);
    spit(at("zarn/app.zarn"), slurp(at("zarn/app.zarn")) + "import @modules/many\n");
    Scratch other;
    std::vector<std::string> names{"IAuthService.ts", "IUsersService.ts"};
    for (int i = 0; i < 1000; ++i) names.push_back("IM" + std::to_string(i) + "Service.ts");
    for (const auto& name : names)
        spit(other.path() + "/" + name, "// AUTO-GENERATED BY ZARN — DO NOT EDIT\n// not this project's\n");
    const auto theirs = snapshot(other.path());

    const std::string folder = at("generated/interfaces"), aside = at("interfaces-aside");
    std::atomic<bool> swapping{false};
    for (int round = 0; round < 5; ++round) {
        for (const char* command : {"generate", "clean"}) {
            SCOPED_TRACE(std::string(command) + " in round " + std::to_string(round));
            const bool cleaning = std::string(command) == "clean";
            if (cleaning) {
                ASSERT_EQ(zarn({"generate", "--frontend", "none"}).status, 0);
            }
            stdfs::remove(aside);
            stdfs::create_directory_symlink(other.path(), aside);
            swapping = true;
            std::thread swapper([&] {
                // One atomic exchange each way, so the name never goes
                // missing in between: the folder moves to `aside`, the link
                // takes its name, and back.
                while (swapping) {
                    if (::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0) {
                        std::this_thread::sleep_for(100us);
                        continue;
                    }
                    std::this_thread::sleep_for(100us);
                    (void)::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE);
                    std::this_thread::sleep_for(100us);
                }
            });
            auto r = cleaning ? zarn({"clean"}) : zarn({"generate", "--frontend", "none"});
            swapping = false;
            swapper.join();
            // A run that met the link may fail, saying so; it may not crash.
            EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;
            EXPECT_EQ(snapshot(other.path()), theirs) << r.out << r.err;
            EXPECT_TRUE(!stdfs::exists(folder) || !stdfs::is_symlink(folder));
        }
    }
}

// Runs at once over one output folder take turns: each succeeds, and the
// record names every file in the folder.
TEST_F(Project, RunsAtOnceTakeTurnsAndKeepEveryRecord) {
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += "module M" + std::to_string(i) + " {\n  prefix: /m" + std::to_string(i) +
                "\n  action Get {\n    method: GET\n    path: /get\n    output: User\n  }\n}\n";
    spit(at("zarn/modules/many.zarn"), many);
    spit(at("zarn/app.zarn"), slurp(at("zarn/app.zarn")) + "import @modules/many\n");
    const std::vector<std::vector<std::string>> runs{{"generate"}, {"generate", "--backend", "python"},
                                                     {"generate", "--backend", "go", "--frontend", "none"}};
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<Process>> procs;
        for (const auto& args : runs) procs.push_back(std::make_unique<Process>(args, dir()));
        if (round == 3) procs.push_back(std::make_unique<Process>(std::vector<std::string>{"clean"}, dir()));
        for (auto& p : procs) EXPECT_EQ(p->wait(30s), 0) << p->err();
        const auto tree = snapshot(at("generated"));
        const std::string manifest = tree.count(".zarn-manifest.json") ? tree.at(".zarn-manifest.json") : "";
        std::vector<std::string> unrecorded;
        for (const auto& [path, text] : tree)
            if (path != ".zarn-manifest.json" && manifest.find("\"" + path + "\": ") == std::string::npos)
                unrecorded.push_back(path);
        EXPECT_TRUE(unrecorded.empty()) << unrecorded.size() << " file(s) not recorded, " << unrecorded.front() << " first";
        EXPECT_EQ(tree.count(".zarn.lock"), 0u);
    }
}

// A run that finds the output folder locked by another waits a bounded time,
// then fails naming the holder and changing nothing; a lock file left by a
// run that was killed holds no lock and is cleared by the next run.
TEST_F(Project, ALockedOutputFolderMakesARunWaitThenFail) {
    ASSERT_EQ(zarn({"generate"}).status, 0);
    const std::string lockPath = at("generated/.zarn.lock");
    const std::vector<std::string> shortWait{"ZARN_LOCK_WAIT=0.3"};
    {
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        ASSERT_EQ(::write(fd, "4242\n", 5), 5);
        const auto before = snapshot(dir());
        for (const char* command : {"generate", "clean"}) {
            SCOPED_TRACE(command);
            const auto start = std::chrono::steady_clock::now();
            auto r = zarn({command}, shortWait);
            EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(kError + at("generated") + " is in use by zarn process 4242, which was still at work "
                                          "after 0.3 s; run again once it has finished"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(snapshot(dir()), before);
        }
        ::close(fd);
    }
    // Left behind, unlocked: no wait, and gone after the run.
    auto r = zarn({"generate"}, shortWait);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(stdfs::exists(lockPath));
    spit(lockPath, "4242\n");
    r = zarn({"clean"}, shortWait);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(stdfs::exists(at("generated")));
}

TEST_F(Project, NeverWritesOverTheContractOrConfiguration) {
    const auto before = snapshot(dir());
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"openapi", "zarn/app.zarn", "-o", "zarn/app.zarn"},
         "refusing to write zarn/app.zarn: it is a contract file of this project"},
        {{"openapi", "zarn/app.zarn", "-o", "./zarn/models/../models/user.zarn"},
         "refusing to write ./zarn/models/../models/user.zarn: it is a contract file of this project"},
        {{"openapi", "zarn/app.zarn", "-o", "zarn/zarn.config.json"},
         "refusing to write zarn/zarn.config.json: it is the project configuration"},
    };
    for (const auto& c : cases) {
        auto r = zarn(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, kError + c.err + "\n");
    }
    EXPECT_EQ(snapshot(dir()), before);
}

TEST_F(Project, ExtraArgumentsAreRejected) {
    const auto before = snapshot(dir());
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"generate", "broken.zarn"}, "generate takes no arguments, got \"broken.zarn\" (name the contract with --input)"},
        {{"clean", "extra", "words"}, "clean takes no arguments, got \"extra\" and 1 more"},
        {{"init", "x"}, "init takes no arguments, got \"x\""},
        {{"watch", "y"}, "watch takes no arguments, got \"y\" (name the contract with --input)"},
    };
    for (const auto& c : cases) {
        auto r = zarn(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, kError + c.err + "\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(snapshot(dir()), before);
}

TEST_F(Project, AbsoluteOutputStaysAsGiven) {
    Scratch target;
    const std::string out = target.path() + "/api";
    auto r = zarn({"generate", "--out", out, "--frontend", "none"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(stdfs::exists(out + "/types/users.ts"));
    EXPECT_FALSE(stdfs::exists(at("zarn" + out)));
}

// An interrupted or failed write leaves no temporary file and says which
// files made it to disk.
TEST_F(Project, FailedWritesAreReportedAndLeaveNoTemporaryFiles) {
    // Beyond the file-size limit the system sends SIGXFSZ mid-write.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1500;
    ::setrlimit(RLIMIT_FSIZE, &small);
    Process p({"generate", "--frontend", "none"}, dir());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(p.wait(20s), 1);
    const std::string err = p.err();
    EXPECT_NE(err.find("file too large"), std::string::npos) << err;
    EXPECT_NE(err.find("; not written: "), std::string::npos) << err;
    for (const auto& [path, text] : snapshot(at("generated")))
        EXPECT_EQ(path.find(".tmp"), std::string::npos) << path;

    // A README that cannot be written fails the run.
    stdfs::remove_all(at("generated"));
    stdfs::create_directories(at("generated/README.md/x"));
    auto r = zarn({"generate", "--frontend", "none"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("README.md"), std::string::npos) << r.err;
}

// What a backend cannot express is a located diagnostic of its check, the
// same from generate (with the source line, before anything is written) and
// from validate --backend (also as JSON); clashes of derived names are not
// among it: they are numbered.
TEST(OutputSafety, TargetChecksAreLocatedDiagnosticsEverywhere) {
    Scratch s;
    spit(s.path() + "/api.zarn",
         "model Promise {\n  id: int\n}\nmodule M {\n  action a {\n    method: GET\n    path: /a\n"
         "    output: Promise\n  }\n}\nmodule Users {\n  action b {\n    method: GET\n    path: /b\n  }\n}\n"
         "module USERS {\n  action c {\n    method: GET\n    path: /c\n  }\n}\n");
    const std::string located = "api.zarn:1: model \"Promise\" cannot be declared in TypeScript";
    auto r = run({"generate", "--input", "api.zarn", "--backend", "node", "--frontend", "none"}, s.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(located), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" │ model Promise {"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Users"), std::string::npos) << r.err;  // two modules of one file name are no error
    EXPECT_FALSE(stdfs::exists(s.path() + "/generated"));
    r = run({"validate", "--backend", "node", "api.zarn"}, s.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(located), std::string::npos) << r.err;
    r = run({"validate", "--backend", "node", "--format", "json", "api.zarn"}, s.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"line\": 1,"), std::string::npos) << r.out;
    // Without the backend, or for one that can declare it, the contract is valid.
    EXPECT_EQ(run({"validate", "api.zarn"}, s.path()).status, 0);
    EXPECT_EQ(run({"validate", "--backend", "go", "api.zarn"}, s.path()).status, 0);
    EXPECT_EQ(run({"validate", "--backend", "nope", "api.zarn"}, s.path()).status, 1);
}

}  // namespace
}  // namespace zarn
