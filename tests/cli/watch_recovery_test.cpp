// watch keeps working through a deleted file and a broken start, and always
// stops on a signal, even while a run does not end. Every wait is bounded.
#include <gtest/gtest.h>

#include <string>

#include "run.h"

namespace zarn {
namespace {

using namespace clitest;
using namespace std::chrono_literals;

class WatchProject : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(run({"init"}, dir()).status, 0); }
    const std::string& dir() const { return scratch_.path(); }
    std::string at(const std::string& rel) const { return dir() + "/" + rel; }
    // save rewrites a file with a modification time clearly after the last.
    void save(const std::string& rel, const std::string& text) const {
        auto before = stdfs::exists(at(rel)) ? stdfs::last_write_time(at(rel)) : stdfs::file_time_type::clock::now();
        spit(at(rel), text);
        stdfs::last_write_time(at(rel), before + 10s);
    }
    static bool outHas(const Process& p, const std::string& text) {
        return p.waitUntil([&](const std::string& o, const std::string&) { return o.find(text) != std::string::npos; },
                           8s);
    }
    static bool errHas(const Process& p, const std::string& text) {
        return p.waitUntil([&](const std::string&, const std::string& e) { return e.find(text) != std::string::npos; },
                           8s);
    }
    static void stop(Process& p) {
        p.signal(SIGINT);
        EXPECT_EQ(p.wait(5s), 0);
        EXPECT_NE(p.out().find("\nWatch stopped.\n"), std::string::npos) << p.out();
    }

private:
    Scratch scratch_;
};

TEST_F(WatchProject, RecoversFromADeletedFile) {
    const std::string auth = slurp(at("zarn/modules/auth.zarn"));
    Process p({"watch", "--frontend", "none"}, dir());
    ASSERT_TRUE(outHas(p, "Ready (2 module(s))")) << p.err();

    // The deletion triggers one run, which shows the loader's error.
    stdfs::remove(at("zarn/modules/auth.zarn"));
    EXPECT_TRUE(errHas(p, "error:\x1b[0m import \"@modules/auth.zarn\": reading " + at("zarn/modules/auth.zarn")))
        << p.err();

    // Putting it back is noticed; the line names the file.
    save("zarn/modules/auth.zarn", auth);
    EXPECT_TRUE(outHas(p, "\x1b[32m✓\x1b[0m Auth (changed: zarn/modules/auth.zarn)\n")) << p.out() << p.err();
    stop(p);
}

TEST_F(WatchProject, RecoversFromAStartWithABrokenContract) {
    const std::string app = slurp(at("zarn/app.zarn"));
    save("zarn/app.zarn", app + "model {\n");
    Process p({"watch", "--frontend", "none"}, dir());
    ASSERT_TRUE(errHas(p, "parsing " + at("zarn/app.zarn"))) << p.err();

    save("zarn/app.zarn", app);
    EXPECT_TRUE(outHas(p, "\x1b[32m✓\x1b[0m Users, Auth (changed: zarn/app.zarn)\n")) << p.out() << p.err();
    EXPECT_TRUE(stdfs::exists(at("generated/types/users.ts")));
    stop(p);
}

// A run that does not end must not keep watch from stopping. An action path
// ending in ":" has sent the client generator into an endless loop; with
// that mended the run simply ends, and the stop is as quick.
TEST_F(WatchProject, StopsWhileARunDoesNotEnd) {
    save("zarn/modules/stuck.zarn", "module Stuck {\n  action A { method: GET path: /a: output: User }\n}\n");
    save("zarn/app.zarn", slurp(at("zarn/app.zarn")) + "import @modules/stuck\n");

    Process p({"watch"}, dir());
    ASSERT_TRUE(outHas(p, "Ctrl-C to stop\n\n"));
    std::this_thread::sleep_for(300ms);  // the first run is under way
    auto start = std::chrono::steady_clock::now();
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(5s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    EXPECT_NE(p.out().find("\nWatch stopped.\n"), std::string::npos) << p.out();
}

}  // namespace
}  // namespace zarn
