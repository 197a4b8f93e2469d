// One golden tree per emitter and shared fixture. Every emitter renders
// every contract under tests/fixtures (the sources of `zarn import` aside)
// the way `zarn generate` does: with the fixture's configuration, the
// OpenAPI document built before descriptions are made comment-safe, and the
// client beside no backend. The tree must equal tests/golden/<emitter>/<fixture>
// byte for byte (ZARN_UPDATE_GOLDEN=1 rewrites it); for a contract the
// emitter cannot express, the golden is check.txt, the diagnostics of its
// check.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/config.h"
#include "emitter/text.h"
#include "openapi/openapi.h"
#include "test_support.h"

namespace zarn {
namespace {

namespace stdfs = std::filesystem;

struct Case {
    std::string emitter;
    std::string fixture;
};

std::vector<Case> cases() {
    std::vector<std::string> fixtures;
    for (const auto& e : stdfs::directory_iterator(stdfs::path(ZARN_SOURCE_DIR) / "tests/fixtures"))
        if (stdfs::exists(e.path() / "zarn/app.zarn")) fixtures.push_back(e.path().filename().string());
    std::sort(fixtures.begin(), fixtures.end());
    std::vector<Case> out;
    const auto& reg = testsupport::emitters();
    std::vector<std::string> emitters = reg.Backends();
    for (const auto& f : reg.Frontends()) emitters.push_back(f);
    for (const auto& e : emitters)
        for (const auto& f : fixtures) out.push_back({e, f});
    return out;
}

std::map<std::string, std::string> render(const Case& c) {
    const stdfs::path dir = stdfs::path(ZARN_SOURCE_DIR) / "tests/fixtures" / c.fixture / "zarn";
    emitter::EmitOptions opts;
    if (stdfs::exists(dir / "zarn.config.json")) {
        auto cfg = config::ParseRawConfig(testsupport::readText(dir / "zarn.config.json"));
        EXPECT_TRUE(cfg.ok()) << (cfg.ok() ? "" : cfg.error().message());
        if (cfg.ok()) {
            opts.BaseUrl = cfg->BaseUrl;
            opts.OpenAPI = cfg->OpenAPI;
        }
    }
    ast::AST contract = testsupport::loadFixture(c.fixture);
    if (!opts.OpenAPI.Serve.empty()) opts.OpenAPIDocument = openapi::BuildOpenAPISpec(contract, opts.OpenAPI);
    emitter::MakeDescriptionsCommentSafe(contract);
    emitter::MemorySink sink;
    const auto& reg = testsupport::emitters();
    const emitter::BackendEmitter* backend = nullptr;
    if (auto b = reg.Backend(c.emitter); b.ok()) backend = *b;
    const emitter::FrontendEmitter* frontend = backend == nullptr ? &testsupport::frontendNamed(c.emitter) : nullptr;
    // A contract the emitter cannot express: its golden is what the check
    // says, located, and nothing is rendered.
    auto found = backend != nullptr ? backend->Check(contract) : frontend->Check(contract);
    if (!found.empty()) {
        std::string text;
        for (auto& d : found) {
            d.File = stdfs::path(d.File).filename().string();
            text += d.Text() + "\n";
        }
        return {{"check.txt", text}};
    }
    Status st = backend != nullptr ? backend->Emit(contract, emitter::ModuleSelection::all(), sink, opts)
                                   : frontend->Emit(contract, sink, opts, nullptr);
    EXPECT_TRUE(st.ok()) << (st.ok() ? "" : st.error().message());
    return sink.Tree();
}

class Golden : public ::testing::TestWithParam<Case> {};

TEST_P(Golden, TreeMatches) { testsupport::expectGolden(render(GetParam()), GetParam().emitter + "/" + GetParam().fixture); }

INSTANTIATE_TEST_SUITE_P(EmitterOnFixture, Golden, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.emitter + "_" + info.param.fixture;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace zarn
