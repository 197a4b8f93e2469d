// generate --incremental end to end: what a change to the contract, its
// folders, the configuration or the output makes the next run regenerate,
// and that a run where nothing changed answers from the cache alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "run.h"

namespace zarn {
namespace {

using namespace clitest;
using namespace std::chrono_literals;

const std::string kCheck = "\x1b[32m✓\x1b[0m";

const char* kConfig =
    R"({"input": "app.zarn", "backend": "node", "frontend": "typescript", "out": "../generated", "baseUrl": "http://one.test"})";
const char* kUsers = "module Users {\n  action Get { method: GET path: /users/:id output: User }\n}\n";
const char* kBilling = "module Billing {\n  action Pay { method: POST path: /pay input: User }\n}\n";

// A project importing whole folders, generated once in full.
class IncrementalProject : public ::testing::Test {
protected:
    void reset() {
        stdfs::remove_all(at("zarn"));
        stdfs::remove_all(at("generated"));
        spit(at("zarn/zarn.config.json"), kConfig);
        spit(at("zarn/app.zarn"), "import @models/*\nimport @modules/*\n");
        spit(at("zarn/models/user.zarn"), "model User {\n  id: uuid\n  name: string\n}\n");
        spit(at("zarn/modules/users.zarn"), kUsers);
        spit(at("zarn/modules/billing.zarn"), kBilling);
        auto r = run({"generate"}, dir());
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::string incremental() {
        auto r = run({"generate", "--incremental"}, dir());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    }
    std::string regenerated(const std::string& modules) const {
        return kCheck + " Regenerated " + modules + " → " + at("generated") + "\n";
    }
    const std::string& dir() const { return scratch_.path(); }
    std::string at(const std::string& rel) const { return dir() + "/" + rel; }
    void shiftMTime(const std::string& rel, std::chrono::seconds by) const {
        stdfs::last_write_time(at(rel), stdfs::last_write_time(at(rel)) + by);
    }

    const std::string nothing = kCheck + " Nothing changed\n";

private:
    Scratch scratch_;
};

TEST_F(IncrementalProject, RegeneratesWhatChanged) {
    const std::string kBillingRemoved =
        "Removed 3 files no longer generated: interfaces/IBillingService.ts, routes/billing.routes.ts, "
        "types/billing.ts\n";
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string modules;  // "" when nothing is regenerated
        std::function<void()> check;
        std::string removed = "";  // the line naming the files removed, if any
    } cases[] = {
        {"nothing", [] {}, "", [] {}},
        // The modification time is what tells, so a touch regenerates.
        {"a module file touched, its content the same", [&] { shiftMTime("zarn/modules/users.zarn", 10s); },
         "Users", [] {}},
        {"a module file edited",
         [&] {
             spit(at("zarn/modules/users.zarn"),
                  "module Users {\n  action Get { method: GET path: /users/:id output: User }\n"
                  "  action ListAll { method: GET path: /users output: User[] }\n}\n");
         },
         "Users",
         [&] {
             EXPECT_NE(slurp(at("generated/routes/users.routes.ts")).find("service.ListAll()"), std::string::npos);
             EXPECT_NE(slurp(at("generated/client/api.ts")).find("ListAll:"), std::string::npos);
         }},
        // A module that joins the contract is checked against every other
        // one, which takes a run over them all.
        {"a file added to an imported folder",
         [&] { spit(at("zarn/modules/orders.zarn"), "module Orders {\n  action All { method: GET path: /orders }\n}\n"); },
         "Billing, Orders, Users", [&] { EXPECT_TRUE(stdfs::exists(at("generated/routes/orders.routes.ts"))); }},
        // Its declarations leave every file that covers the whole contract,
        // and the files of its own go.
        {"a file removed from an imported folder", [&] { stdfs::remove(at("zarn/modules/billing.zarn")); }, "Users",
         [&] {
             EXPECT_EQ(slurp(at("generated/client/api.ts")).find("'/pay'"), std::string::npos);
             EXPECT_EQ(slurp(at("zarn/.zarn-cache.json")).find("billing.zarn"), std::string::npos);
             EXPECT_FALSE(stdfs::exists(at("generated/routes/billing.routes.ts")));
         },
         kBillingRemoved},
        {"the only module of a file removed", [&] { spit(at("zarn/modules/billing.zarn"), "// moved away\n"); },
         "Users", [&] { EXPECT_EQ(slurp(at("generated/client/api.ts")).find("'/pay'"), std::string::npos); },
         kBillingRemoved},
        {"the base URL changed",
         [&] {
             std::string cfg = kConfig;
             cfg.replace(cfg.find("one.test"), 8, "two.test");
             spit(at("zarn/zarn.config.json"), cfg);
         },
         "Billing, Users",
         [&] { EXPECT_NE(slurp(at("generated/client/api.ts")).find("'http://two.test'"), std::string::npos); }},
        {"a generated file deleted", [&] { stdfs::remove(at("generated/routes/users.routes.ts")); }, "Billing, Users",
         [&] { EXPECT_TRUE(stdfs::exists(at("generated/routes/users.routes.ts"))); }},
        // Caches of earlier versions, which hold correct times but nothing
        // else, or no fingerprint of the configuration.
        {"a cache of file times only",
         [&] {
             std::string text = slurp(at("zarn/.zarn-cache.json"));
             spit(at("zarn/.zarn-cache.json"), text.substr(0, text.find(",\n  \"folderMTimes\"")) + "\n}");
         },
         "Billing, Users", [] {}},
        {"a cache without the configuration's fingerprint",
         [&] {
             std::string text = slurp(at("zarn/.zarn-cache.json"));
             const auto folders = text.find("  \"folderMTimes\"");
             text.erase(folders, text.find("  \"generatedFor\"") - folders);
             const auto config = text.find("    \"config\"");
             text.erase(config, text.find('\n', config) + 1 - config);
             text = text.substr(0, text.find("\n  }", text.find("\"generatedFor\"")) + 4) + "\n}";
             ASSERT_EQ(text.find("loadOrder"), std::string::npos) << text;
             spit(at("zarn/.zarn-cache.json"), text);
         },
         "Billing, Users", [] {}},
        // A run where nothing changed does not even read the contract: new
        // content under the old modification time goes unnoticed.
        {"content replaced under the same modification time",
         [&] {
             auto was = stdfs::last_write_time(at("zarn/modules/users.zarn"));
             spit(at("zarn/modules/users.zarn"), "not a contract {");
             stdfs::last_write_time(at("zarn/modules/users.zarn"), was);
         },
         "", [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.change();
        EXPECT_EQ(incremental(), (c.modules.empty() ? nothing : regenerated(c.modules)) + c.removed);
        c.check();
        // What the run recorded is trusted by the next one.
        EXPECT_EQ(incremental(), nothing);
    }
}



// A watch run that finds nothing changed answers from the cache, and still
// knows which files to watch afterwards.
TEST_F(IncrementalProject, WatchRunWithNothingChanged) {
    reset();
    Process p({"watch"}, dir());
    auto line = [&](const std::string& what) {
        return p.waitUntil([&](const std::string& o, const std::string&) { return watchLines(o, what) >= 1; }, 8s);
    };
    ASSERT_TRUE(p.waitUntil(
        [&](const std::string& o, const std::string&) { return o.find(" Ready (2 module(s))") != std::string::npos; },
        8s))
        << p.out() << p.err();
    shiftMTime("zarn/zarn.config.json", 10s);
    EXPECT_TRUE(line("nothing to regenerate (changed: zarn/zarn.config.json)")) << p.out() << p.err();
    shiftMTime("zarn/modules/users.zarn", 10s);
    EXPECT_TRUE(line("Users (changed: zarn/modules/users.zarn)")) << p.out() << p.err();
    p.signal(SIGINT);
    EXPECT_EQ(p.wait(5s), 0);
}

// watch sees what a whole-folder import lists: a file added there, and a
// file deleted and written again later (an editor's save, a branch switch).
// A configuration that now says something else is not applied behind the
// user's back: watch says to restart it, with no ✓.
TEST_F(IncrementalProject, WatchFollowsFoldersVanishedFilesAndTheConfiguration) {
    reset();
    Process p({"watch"}, dir());
    auto line = [&](const std::string& what) {
        return p.waitUntil([&](const std::string& o, const std::string&) { return watchLines(o, what) >= 1; }, 8s);
    };
    auto seen = [&](const std::string& text) {
        return p.waitUntil([&](const std::string& o, const std::string&) { return o.find(text) != std::string::npos; },
                           8s);
    };
    ASSERT_TRUE(seen(" Ready (2 module(s))")) << p.out() << p.err();

    spit(at("zarn/modules/orders.zarn"), "module Orders {\n  action List { method: GET path: /orders output: User[] }\n}\n");
    EXPECT_TRUE(line("Billing, Orders, Users (changed: zarn/modules)")) << p.out() << p.err();
    EXPECT_TRUE(stdfs::exists(at("generated/routes/orders.routes.ts")));

    stdfs::remove(at("zarn/modules/billing.zarn"));
    EXPECT_TRUE(seen("Removed 3 files no longer generated")) << p.out() << p.err();
    EXPECT_FALSE(stdfs::exists(at("generated/routes/billing.routes.ts")));
    std::this_thread::sleep_for(1500ms);
    spit(at("zarn/modules/billing.zarn"), kBilling);
    EXPECT_TRUE(p.waitUntil([&](const std::string&, const std::string&) {
        return stdfs::exists(at("generated/routes/billing.routes.ts"));
    }, 8s)) << p.out() << p.err();

    const std::string config = slurp(at("zarn/zarn.config.json"));
    std::string other = config;
    other.replace(other.find("http://one.test"), 15, "http://two.test");
    spit(at("zarn/zarn.config.json"), other);
    shiftMTime("zarn/zarn.config.json", 10s);
    EXPECT_TRUE(p.waitUntil(
        [&](const std::string&, const std::string& e) {
            return e.find("zarn/zarn.config.json changed; stop watch and start it again to apply it\n") !=
                   std::string::npos;
        },
        8s))
        << p.out() << p.err();
    EXPECT_EQ(watchLines(p.out(), "nothing to regenerate (changed: zarn/zarn.config.json)"), 0u) << p.out();
    p.signal(SIGINT);
    EXPECT_EQ(p.wait(5s), 0);
}

}  // namespace
}  // namespace zarn
