// zarn import openapi end to end: what it writes, what it refuses to
// replace, and how it reports losses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "run.h"

namespace zarn {
namespace {

using namespace clitest;

// Holds one operation and one model, plus two things the import reports as losses: the header
// parameter X-Trace and the property name x-rate. Both tests count on these exact numbers, so
// another operation, model or loss added here changes their expectations.
const char* kDoc = R"(openapi: 3.0.3
info: {title: Shop, version: '2'}
paths:
  /items/{id}:
    get:
      operationId: getItem
      parameters: [{name: X-Trace, in: header, schema: {type: string}}]
      responses:
        '200': {description: ok, content: {application/json: {schema: {$ref: '#/components/schemas/Item'}}}}
components:
  schemas:
    Item: {type: object, required: [id], properties: {id: {type: string}, x-rate: {type: integer}}}
)";

TEST(ImportCommand, WritesAValidContractAndNeverReplacesAFileWithoutForce) {
    Scratch s;
    spit(s.path() + "/api.yaml", kDoc);
    auto r = run({"import", "openapi", "api.yaml"}, s.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Imported 1 operation(s) as 1 action(s) in 1 module(s), 1 model(s)"), std::string::npos) << r.out;
    // Losses are located by JSON Pointer, where a slash inside a key is written ~1: the path
    // /items/{id} becomes ~1items~1{id}, and the final 0 is the parameter's index in its array.
    EXPECT_NE(r.err.find("#/paths/~1items~1{id}/get/parameters/0: header parameter \"X-Trace\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("#/components/schemas/Item/properties/x-rate: property name \"x-rate\""), std::string::npos) << r.err;
    auto v = run({"validate"}, s.path());
    EXPECT_EQ(v.status, 0) << v.out << v.err;

    // The user's edit survives a second import; --force replaces it.
    spit(s.path() + "/zarn/modules/items.zarn", "// mine\n");
    r = run({"import", "openapi", "api.yaml"}, s.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("refusing to replace"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(s.path() + "/zarn/modules/items.zarn"), "// mine\n");
    // A file the second import does not produce: --force replaces what the import writes itself,
    // while a leftover like this is named on stderr and kept, with the status still 0.
    spit(s.path() + "/zarn/modules/old.zarn", "// from an earlier import\n");
    r = run({"import", "openapi", "api.yaml", "--force"}, s.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(slurp(s.path() + "/zarn/modules/items.zarn").find("action getItem"), std::string::npos);
    EXPECT_NE(r.err.find("zarn/modules/old.zarn is not from this import"), std::string::npos) << r.err;
    EXPECT_TRUE(stdfs::exists(s.path() + "/zarn/modules/old.zarn"));

    // A folder that is a symbolic link is not written through.
    stdfs::create_directories(s.path() + "/elsewhere");
    ASSERT_EQ(::symlink((s.path() + "/elsewhere").c_str(), (s.path() + "/linked").c_str()), 0);
    r = run({"import", "openapi", "api.yaml", "-o", "linked"}, s.path());
    EXPECT_EQ(r.status, 1);
    // The exit status alone would not show a partial write, so the link's target is checked for
    // files too.
    EXPECT_TRUE(stdfs::is_empty(s.path() + "/elsewhere"));
}

TEST(ImportCommand, ReportsLossesAsJson) {
    Scratch s;
    spit(s.path() + "/api.yaml", kDoc);
    auto r = run({"import", "openapi", "api.yaml", "-o", "c", "--format", "json"}, s.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // Parsing the whole of stdout also proves that no other text is mixed into the report, since
    // parse throws on it.
    auto doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc["losses"].size(), 2u);
    // The schema's loss comes first although the document lists its paths before its components.
    EXPECT_EQ(doc["losses"][0]["pointer"], "#/components/schemas/Item/properties/x-rate");
    EXPECT_EQ(doc["losses"][0]["kind"], "name");
    EXPECT_EQ(doc["summary"]["losses"], 2);
    EXPECT_EQ(doc["summary"]["operations"], 1);
    EXPECT_TRUE(stdfs::exists(s.path() + "/c/zarn.config.json"));

    r = run({"import", "openapi", "missing.yaml"}, s.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.yaml"), std::string::npos);
}

}  // namespace
}  // namespace zarn
