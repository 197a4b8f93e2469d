// zarn import openapi: the mapping rules and the losses each reports, on
// small documents; and the round trip (import, validate, export, compare)
// on the real descriptions of tests/fixtures/openapi-import.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "config/config.h"
#include "contract/loader.h"
#include "contract/validator.h"
#include "import/document.h"
#include "import/openapi_import.h"
#include "import/roundtrip.h"
#include "openapi/openapi.h"
#include "test_support.h"

namespace zarn {
namespace {

using testsupport::TempDir;
namespace stdfs = std::filesystem;

// Parent folders are created first because opening a file does not make them. Binary mode keeps
// line ends as given, and the temporary stream closes at the end of its statement, so the file is
// complete when this returns.
void write(const stdfs::path& p, const std::string& text) {
    stdfs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The default name matters to callers: they pass "api.yaml" in the same folder to
// CompareRoundTrip, and one expected error message starts with it. The caller holds the folder so
// that the document is still there for the comparison.
Result<importer::Imported> importText(const TempDir& dir, const std::string& text, const std::string& name = "api.yaml") {
    write(stdfs::path(dir.path()) / name, text);
    return importer::ImportOpenAPI((stdfs::path(dir.path()) / name).string());
}

// Joins the generated files into one string, each under a line with its path, so a fragment can be
// looked for without saying which file holds it. The generated configuration is part of the text
// too.
std::string allText(const importer::Imported& im) {
    std::string s;
    for (const auto& [path, text] : im.Files) s += "// " + path + "\n" + text;
    return s;
}

// writeAndExport writes the contract folder, loads and validates it, and
// gives the export of it (empty and a test failure when it does not validate).
std::string writeAndExport(const importer::Imported& im, const std::string& folder) {
    // All files must be on disk before the load, which starts from app.zarn in the same folder.
    for (const auto& [path, text] : im.Files) write(stdfs::path(folder) / path, text);
    auto loaded = loader::Parse(folder + "/app.zarn", nullptr);
    EXPECT_TRUE(loaded.error.ok()) << loaded.error.error().message();
    // The ASSERT macros return without a value and cannot be used in a function that returns a
    // string. So each check is an EXPECT followed by its own early return, and callers test for an
    // empty result.
    if (!loaded.error.ok()) return "";
    const auto diags = validator::Validate(loaded.contract);
    // Each diagnostic becomes a failure of its own, so one run shows everything the validator
    // objects to.
    for (const auto& d : diags) ADD_FAILURE() << d.Text();
    if (!diags.empty()) return "";
    // The export runs with the configuration the import wrote, so what the import stored there,
    // such as the security schemes, takes part in the round trip.
    auto cfg = config::ParseRawConfig(im.Files.at("zarn.config.json"));
    EXPECT_TRUE(cfg.ok()) << (cfg.ok() ? "" : cfg.error().message());
    if (!cfg.ok()) return "";
    return openapi::BuildOpenAPISpec(loaded.contract, cfg->OpenAPI);
}

// Ends with a newline, so a row's body can begin directly with a top-level key such as "paths" or
// "components".
const char* kHead = "openapi: 3.0.3\ninfo: {title: T, version: '1'}\n";

// One mapping rule or one loss per row: the document's paths and
// components, what the contract must say, and the losses (kind and
// pointer) the import must report — no others.
struct Case {
    // Shown as the trace of a failure, so it should say which rule the row covers.
    const char* name;
    const char* body;
    // Fragments that must each occur somewhere in the generated text, matched with their exact
    // spaces and line breaks. Several begin in the middle of a model or action, so a row can pin
    // just the lines it is about.
    std::vector<const char*> contract;
    // The full list for the row: a loss missing here fails the test just as one that is not
    // reported. Their order is free, since both sides are sorted before they are compared.
    std::vector<std::pair<const char*, const char*>> losses;
};

// Pointers are JSON Pointers, where "~1" stands for a slash: "#/paths/~1a~1{name}/get" is the get
// of path "/a/{name}". A row may show a changed name running on into other places. In the defaults
// row the enum value "slow-ish" becomes slow_ish, and the default follows it to @default(slow_ish)
// with one "name" loss. The same row shows that a default makes a field non-optional, while a
// required field keeps its type and loses its default.
const Case kCases[] = {
    {"scalars, required, formats and lists",
     R"(components:
  schemas:
    Pet:
      type: object
      required: [id, born]
      properties:
        id: {type: string, format: uuid}
        born: {type: string, format: date}
        seen: {type: string, format: date-time}
        age: {type: integer, format: int32}
        weight: {type: number}
        good: {type: boolean}
        tags: {type: array, items: {type: string}}
        email: {type: string, format: email}
)",
     {"model Pet {\n  id: uuid\n  born: date\n  seen?: datetime\n  age?: int\n  weight?: float\n  good?: bool\n"
      "  tags?: string[]\n  email?: string\n}"},
     {}},
    {"allOf with one parent is extends; maps; inline objects and enums get names",
     R"(components:
  schemas:
    Base: {type: object, properties: {id: {type: integer}}}
    Dog:
      allOf:
        - $ref: '#/components/schemas/Base'
        - type: object
          required: [id]
          properties:
            scores: {type: object, additionalProperties: {type: integer}}
            owner: {type: object, properties: {name: {type: string}}}
            size: {type: string, enum: [small, large]}
            toys: {type: array, items: {type: object, properties: {kind: {type: string}}}}
)",
     {"model Dog extends Base {\n  scores?: Map<string, int>\n  owner?: DogOwner\n  size?: DogSize\n"
      "  toys?: DogToysItem[]\n  id: int\n}",
      "enum DogSize {\n  small\n  large\n}", "model DogOwner {\n  name?: string\n}"},
     {}},
    {"a child narrows an inherited string to an enum; another type is a loss",
     R"(components:
  schemas:
    Entry: {type: object, required: [type], properties: {type: {type: string}, n: {type: integer}}}
    Audit:
      allOf:
        - $ref: '#/components/schemas/Entry'
        - type: object
          properties:
            type: {type: string, enum: [audit, trace]}
            n: {type: string}
)",
     {"model Audit extends Entry {\n  type?: AuditType\n}", "enum AuditType {\n  audit\n  trace\n}"},
     {{"redeclared", "#/components/schemas/Audit/allOf/1/properties/n"}}},
    {"defaults that fit, and those that cannot be written",
     R"(components:
  schemas:
    Opts:
      type: object
      required: [must]
      properties:
        n: {type: integer, default: 5}
        f: {type: number, default: 0.5}
        b: {type: boolean, default: false}
        s: {type: string, default: hello}
        mode: {type: string, enum: [fast, slow-ish], default: slow-ish}
        quoted: {type: string, default: 'say "hi"'}
        big: {type: number, default: 1.0e+30}
        must: {type: integer, default: 1}
)",
     {"  n: int @default(5)\n  f: float @default(0.5)\n  b: bool @default(false)\n  s: string @default(\"hello\")\n"
      "  mode: OptsMode @default(slow_ish)\n  quoted?: string\n  big?: float\n  must: int\n"},
     {{"name", "#/components/schemas/Opts/properties/mode/enum/1"},
      {"default", "#/components/schemas/Opts/properties/quoted/default"},
      {"default", "#/components/schemas/Opts/properties/big/default"},
      {"default", "#/components/schemas/Opts/properties/must/default"}}},
    {"wire names that are not zarn names",
     R"(components:
  schemas:
    Odd:
      type: object
      properties:
        x-rate: {type: integer}
        '@type': {type: string}
        query: {type: string}
        StartTime<: {type: string}
        x_rate: {type: string}
)",
     {"  x_rate?: int\n  type?: string\n  query_?: string\n  StartTime?: string\n  x_rate_2?: string\n"},
     {{"name", "#/components/schemas/Odd/properties/x-rate"},
      {"name", "#/components/schemas/Odd/properties/@type"},
      {"name", "#/components/schemas/Odd/properties/query"},
      {"name", "#/components/schemas/Odd/properties/StartTime<"},
      {"name", "#/components/schemas/Odd/properties/x_rate"}}},
    {"unions, nullable, aliases and free-form objects",
     R"(components:
  schemas:
    Cat: {type: object, properties: {purrs: {type: boolean}}}
    Bird: {type: object, properties: {wings: {type: integer}}}
    Pet:
      oneOf: [{$ref: '#/components/schemas/Cat'}, {$ref: '#/components/schemas/Bird'}]
    Note:
      type: object
      required: [text]
      properties:
        text: {type: string, nullable: true}
        extra: {type: object}
        either: {oneOf: [{type: string}, {type: integer}]}
    Names: {type: array, items: {type: string}}
)",
     {"model Pet {\n  purrs?: bool\n  wings?: int\n}", "  text?: string\n  extra?: Map<string, string>\n  either?: string\n"},
     {{"union", "#/components/schemas/Pet"},
      {"nullable", "#/components/schemas/Note/properties/text"},
      {"any", "#/components/schemas/Note/properties/extra"},
      {"union", "#/components/schemas/Note/properties/either"},
      {"inlined", "#/components/schemas/Names"}}},
    {"an enum written as alternatives of one const each, or as one const",
     R"(components:
  schemas:
    Kind:
      type: string
      oneOf: [{title: A, const: alpha}, {title: B, const: beta-2}]
    Fixed: {type: object, properties: {kind: {type: string, const: fixed}, level: {type: integer, oneOf: [{const: 1}, {const: 2}]}}}
)",
     {"enum Kind {\n  alpha\n  beta_2\n}", "model Fixed {\n  kind?: FixedKind\n  level?: int\n}", "enum FixedKind {\n  fixed\n}"},
     {{"name", "#/components/schemas/Kind/oneOf/1/const"}, {"enum", "#/components/schemas/Fixed/properties/level"}}},
    {"recursive schemas",
     R"(components:
  schemas:
    Node:
      type: object
      properties:
        children: {type: array, items: {$ref: '#/components/schemas/Node'}}
        meta:
          type: object
          properties:
            parent: {$ref: '#/components/schemas/Node/properties/meta'}
)",
     {"model Node {\n  children?: Node[]\n  meta?: NodeMeta\n}", "model NodeMeta {\n  parent?: NodeMeta\n}"},
     {}},
    {"an operation: path parameters, query, body, output, security, summary",
     R"(paths:
  /stores/{storeId}/pets:
    get:
      operationId: listPets
      tags: [pets]
      summary: 'List "all" pets'
      security: [{apiKey: []}]
      parameters:
        - {name: storeId, in: path, required: true, schema: {type: string}}
        - {name: limit, in: query, schema: {type: integer, default: 20}}
        - {name: kind, in: query, required: true, schema: {type: string}}
      responses:
        '200':
          description: ok
          content: {application/json: {schema: {type: array, items: {$ref: '#/components/schemas/Pet'}}}}
    post:
      operationId: addPet
      tags: [pets]
      parameters: [{name: storeId, in: path, required: true, schema: {type: string}}]
      requestBody:
        required: true
        content: {application/json: {schema: {$ref: '#/components/schemas/Pet'}}}
      responses:
        '201': {description: made, content: {application/json: {schema: {$ref: '#/components/schemas/Pet'}}}}
components:
  securitySchemes:
    apiKey: {type: apiKey, in: header, name: X-Key}
  schemas:
    Pet: {type: object, properties: {name: {type: string}}}
)",
     {"module pets {\n  prefix: /stores\n\n  action listPets {\n    description: \"List 'all' pets\"\n"
      "    method: GET\n    path: /:storeId/pets\n    output: Pet[]\n    query: ListPetsQuery\n"
      "    middleware: apiKey\n  }\n\n  action addPet {\n    method: POST\n    path: /:storeId/pets\n"
      "    input: Pet\n    output: Pet\n  }\n}",
      "model ListPetsQuery {\n  limit: int @default(20)\n  kind: string\n}",
      "\"security\": {\n      \"apiKey\": {\n        \"type\": \"apiKey\",\n        \"in\": \"header\",\n"
      "        \"name\": \"X-Key\""},
     {}},
    {"what operations cannot say",
     R"(paths:
  /files/{id}.json:
    head:
      responses: {'200': {description: ok}}
    put:
      parameters:
        - {name: id, in: path, required: true, schema: {type: integer}}
        - {name: X-Trace, in: header, schema: {type: string}}
      requestBody:
        content: {application/octet-stream: {schema: {type: string, format: binary}}}
      responses:
        '200': {description: ok, content: {application/json: {schema: {type: string}}}}
        '202': {description: later, content: {application/json: {schema: {type: integer}}}}
  /files/{id}.json/{v}:
    get:
      security: [{}, {key: []}]
      responses: {'200': {description: ok, content: {text/plain: {schema: {type: string}}}}}
  /upload:
    post:
      requestBody:
        content: {multipart/form-data: {schema: {type: object, properties: {name: {type: string}}}}}
      responses: {'200': {description: ok}}
components:
  securitySchemes:
    key: {type: apiKey, in: query, name: key}
)",
     {"    method: PUT\n    path: /:id/json\n    output: string\n", "action putFilesByIdJson {",
      "action getFilesByIdJsonAndV {", "    input: PostUploadRequest\n"},
     {{"path", "#/paths/~1files~1{id}.json"},
      {"method", "#/paths/~1files~1{id}.json/head"},
      {"path-parameter", "#/paths/~1files~1{id}.json/put/parameters/0"},
      {"parameter", "#/paths/~1files~1{id}.json/put/parameters/1"},
      {"body", "#/paths/~1files~1{id}.json/put/requestBody"},
      {"responses", "#/paths/~1files~1{id}.json/put/responses"},
      {"path", "#/paths/~1files~1{id}.json~1{v}"},
      {"security", "#/paths/~1files~1{id}.json~1{v}/get/security"},
      {"response", "#/paths/~1files~1{id}.json~1{v}/get/responses/200/content"},
      {"body", "#/paths/~1upload/post/requestBody"},  // optional, as a body is unless it says required
      {"body", "#/paths/~1upload/post/requestBody/content/multipart~1form-data"},
      {"status", "#/paths/~1upload/post/responses/200"}}},
    {"rules on values and access the contract has no word for",
     R"(components:
  schemas:
    Code:
      type: object
      properties:
        id: {type: string, readOnly: true}
        pin: {type: string, pattern: '^[0-9]{4}$', minLength: 4, maxLength: 4, writeOnly: true}
        tries: {type: integer, minimum: 0, maximum: 3, multipleOf: 1}
        tags: {type: array, items: {type: string}, minItems: 1, uniqueItems: true}
        old: {type: boolean, deprecated: true}
)",
     {"model Code {\n  id?: string\n  pin?: string\n  tries?: int\n  tags?: string[]\n  old?: bool\n}"},
     {{"constraint", "#/components/schemas/Code/properties/id/readOnly"},
      {"constraint", "#/components/schemas/Code/properties/pin/pattern"},
      {"constraint", "#/components/schemas/Code/properties/pin/minLength"},
      {"constraint", "#/components/schemas/Code/properties/pin/maxLength"},
      {"constraint", "#/components/schemas/Code/properties/pin/writeOnly"},
      {"constraint", "#/components/schemas/Code/properties/tries/minimum"},
      {"constraint", "#/components/schemas/Code/properties/tries/maximum"},
      {"constraint", "#/components/schemas/Code/properties/tries/multipleOf"},
      {"constraint", "#/components/schemas/Code/properties/tags/minItems"},
      {"constraint", "#/components/schemas/Code/properties/tags/uniqueItems"},
      {"constraint", "#/components/schemas/Code/properties/old/deprecated"}}},
    {"routes of one shape: the same method collides and is reported; others share the parameter names",
     R"(paths:
  /a/{id}:
    get: {operationId: one, responses: {'200': {description: ok}}}
  /a/{name}:
    get: {operationId: two, responses: {'200': {description: ok}}}
    put: {operationId: three, responses: {'200': {description: ok}}}
  /a/./b:
    get: {operationId: four, responses: {'200': {description: ok}}}
)",
     {"action one {", "  action three {\n    method: PUT\n    path: /:id\n", "  action four {\n    method: GET\n    path: /b\n"},
     {{"duplicate", "#/paths/~1a~1{name}/get"}, {"path", "#/paths/~1a~1{name}"}, {"path", "#/paths/~1a~1.~1b"}}},
};

// Each row goes through the whole chain: import, search for the fragments, compare the losses,
// then write, validate, export and compare with the source document. A row therefore tests that
// its list of losses is complete from two sides, by the list itself and by the differences left
// after the round trip.
TEST(ImportOpenAPI, MapsEachRuleAndReportsEachLoss) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto im = importText(dir, std::string(kHead) + c.body);
        // An ASSERT leaves the whole test, so the rows after a failed import do not run. The
        // EXPECT checks below let the loop go on.
        ASSERT_TRUE(im.ok()) << im.error().message();
        const std::string text = allText(*im);
        for (const char* want : c.contract) EXPECT_NE(text.find(want), std::string::npos) << want << "\n---\n" << text;
        // The table holds C strings, and comparing those would compare addresses. Both sides are
        // copied into std::string pairs so that the text is compared.
        std::vector<std::pair<std::string, std::string>> got, want;
        for (const auto& l : im->Losses) got.emplace_back(l.Kind, l.Pointer);
        for (const auto& [k, p] : c.losses) want.emplace_back(k, p);
        // Sorting drops the order of reporting but not repeats: a loss reported twice gives a
        // longer list and fails.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        // Every import validates, and its export differs from the document
        // only where a loss was announced.
        const std::string exported = writeAndExport(*im, dir.path() + "/zarn");
        // Empty means writeAndExport has already recorded the reason, and there is nothing to
        // compare.
        ASSERT_FALSE(exported.empty());
        // Takes the source document by path, so the file written by importText must still be
        // there. The import result goes in as well, since it carries the losses that mark a
        // difference as announced.
        auto diffs = importer::CompareRoundTrip(dir.path() + "/api.yaml", *im, exported);
        ASSERT_TRUE(diffs.ok()) << diffs.error().message();
        for (const auto& d : *diffs) EXPECT_TRUE(d.Announced) << d.Pointer << ": " << d.Message;
    }
}

TEST(ImportOpenAPI, ReadsSwagger2) {
    TempDir dir;
    // The older format keeps things in other places, and this document uses many of them: schemas
    // under definitions, the body as a parameter, form fields as formData parameters, and the
    // server split into scheme, host and base path. The optional kind with its inline enum checks
    // that such schemas are named as in the newer format, here PetKind.
    auto im = importText(dir, R"(swagger: '2.0'
info: {title: Old, version: '1'}
host: api.example.com
basePath: /v1
schemes: [https]
consumes: [application/json]
produces: [application/json]
securityDefinitions:
  basic: {type: basic}
  oauth: {type: oauth2, flow: accessCode, authorizationUrl: 'https://a/auth', tokenUrl: 'https://a/token', scopes: {read: r}}
paths:
  /pets:
    get:
      operationId: listPets
      security: [{oauth: [read]}]
      parameters:
        - {name: limit, in: query, type: integer, default: 10}
        - {name: tags, in: query, type: array, items: {type: string}}
      responses:
        '200': {description: ok, schema: {type: array, items: {$ref: '#/definitions/Pet'}}}
    post:
      operationId: addPet
      security: [{basic: []}]
      parameters:
        - {name: body, in: body, required: true, schema: {$ref: '#/definitions/Pet'}}
      responses:
        '201': {description: made, schema: {$ref: '#/definitions/Pet'}}
  /pets/{petId}/photo:
    post:
      operationId: uploadPhoto
      consumes: [multipart/form-data]
      parameters:
        - {name: petId, in: path, required: true, type: integer}
        - {name: caption, in: formData, type: string}
      responses:
        '201': {description: made}
definitions:
  Pet:
    type: object
    required: [name]
    properties:
      name: {type: string}
      kind: {type: string, enum: [cat, dog]}
)");
    ASSERT_TRUE(im.ok()) << im.error().message();
    const std::string text = allText(*im);
    // The three server parts must come out as one url, the accessCode flow as authorizationCode,
    // and the basic scheme under "scheme". The caption form field must give the upload action an
    // input model, UploadPhotoRequest.
    for (const char* want : {"model Pet {\n  name: string\n  kind?: PetKind\n}", "    output: Pet[]\n    query: ListPetsQuery\n    middleware: oauth\n",
                             "    input: Pet\n    output: Pet\n    middleware: basic\n", "    input: UploadPhotoRequest\n",
                             "model ListPetsQuery {\n  limit: int @default(10)\n  tags?: string[]\n}",
                             "\"url\": \"https://api.example.com/v1\"", "\"authorizationCode\": {", "\"scheme\": \"basic\""})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n---\n" << text;
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& l : im->Losses) got.emplace_back(l.Kind, l.Pointer);
    std::sort(got.begin(), got.end());
    // Just `got` is sorted, so these rows must be kept in sorted order by hand. The pointers
    // follow the layout of the source document: the form fields are reported at the operation's
    // parameters, and petId at index 0 because it is an integer in the path. The tags query
    // parameter is reported although ListPetsQuery still has it as a string list.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"body", "#/paths/~1pets~1{petId}~1photo/post/parameters"},
        {"path-parameter", "#/paths/~1pets~1{petId}~1photo/post/parameters/0"},
        {"query", "#/paths/~1pets/get/parameters/1"},
        {"security", "#/paths/~1pets/get/security/0/oauth"},
    };
    EXPECT_EQ(got, want);
    const std::string exported = writeAndExport(*im, dir.path() + "/zarn");
    ASSERT_FALSE(exported.empty());
    auto diffs = importer::CompareRoundTrip(dir.path() + "/api.yaml", *im, exported);
    ASSERT_TRUE(diffs.ok());
    // A difference is accepted when a loss covers it; any other means the import dropped or
    // changed something without saying so.
    for (const auto& d : *diffs) EXPECT_TRUE(d.Announced) << d.Pointer << ": " << d.Message;
}

TEST(ImportOpenAPI, DescriptionsAndTitlesStayData) {
    TempDir dir;
    // In the raw string the backslashes reach the YAML parser as they are. The parser turns them
    // into real newlines and quotes, so the title and the summary hold text that looks like
    // contract syntax on lines of its own.
    auto im = importText(dir, R"(openapi: 3.1.0
info: {title: "API\nmodel Evil {}", version: '1'}
paths:
  /x:
    get:
      summary: "done\" }\n  action Injected { method: GET path: /evil }\n"
      responses: {'204': {description: none}}
)");
    ASSERT_TRUE(im.ok()) << im.error().message();
    const std::string text = allText(*im);
    // The search includes the newline and indent because the words themselves may remain inside a
    // quoted description. What must not happen is that they start a line, where they would be read
    // as a declaration.
    EXPECT_EQ(text.find("\n  action Injected"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nmodel Evil"), std::string::npos) << text;
    // The comma runs writeAndExport for its effects, writing the files and checking that they
    // validate, and drops the exported text. The contract is then parsed again because the test
    // needs its tree and not the export.
    auto loaded = (writeAndExport(*im, dir.path() + "/zarn"), loader::Parse(dir.path() + "/zarn/app.zarn", nullptr));
    ASSERT_TRUE(loaded.error.ok());
    ASSERT_EQ(loaded.contract.Modules.size(), 1u);
    // The one action is the get of "/x". A second action, or any model, would mean that text from
    // the description was parsed as contract.
    EXPECT_EQ(loaded.contract.Modules[0].Actions.size(), 1u);
    EXPECT_TRUE(loaded.contract.Models.empty());
}

TEST(ImportOpenAPI, ReferencesStayInsideTheDocumentsFolder) {
    TempDir dir;
    // This file lies one level above the folder of the document, and its "leak" property is the
    // marker looked for later.
    write(stdfs::path(dir.path()) / "secret.yaml", "type: object\nproperties: {leak: {type: string}}\n");
    // Three references with different outcomes: owner climbs out of the document's folder, tag
    // points to the network, and kind names a neighbour. The last one must work, and it resolves
    // against the folder of pet.yaml, not that of the root document.
    write(stdfs::path(dir.path()) / "api/models/pet.yaml",
          "type: object\nproperties:\n  owner: {$ref: '../../secret.yaml'}\n  tag: {$ref: 'https://example.com/x.yaml'}\n"
          "  kind: {$ref: 'kinds.yaml#/Kind'}\n");
    write(stdfs::path(dir.path()) / "api/models/kinds.yaml", "Kind: {type: string, enum: [a, b]}\n");
    // With an error code the call does not throw where links cannot be created; the expected count
    // at the end depends on it.
    std::error_code ec;
    stdfs::create_symlink(stdfs::path(dir.path()) / "secret.yaml", stdfs::path(dir.path()) / "api/models/link.yaml", ec);
    // Linked names a path inside the folder whose target lies outside, so comparing the written
    // path alone would not be enough to refuse it.
    const std::string root = std::string(kHead) +
                             "paths: {}\ncomponents:\n  schemas:\n    Pet: {$ref: 'models/pet.yaml'}\n"
                             "    Linked: {$ref: 'models/link.yaml'}\n";
    write(stdfs::path(dir.path()) / "api/openapi.yaml", root);
    auto im = importer::ImportOpenAPI(dir.path() + "/api/openapi.yaml");
    // A refused reference is a loss and not an error, so the import as a whole still succeeds.
    ASSERT_TRUE(im.ok()) << im.error().message();
    const std::string text = allText(*im);
    // Refused references fall back to string, while kind gets the enum from the neighbouring file.
    // The model is called "pet" after the file that holds it, not "Pet" as in the root document.
    EXPECT_NE(text.find("model pet {\n  owner?: string\n  tag?: string\n  kind?: Kind\n}"), std::string::npos) << text;
    EXPECT_EQ(text.find("leak"), std::string::npos) << text;
    std::size_t refused = 0;
    for (const auto& l : im->Losses)
        if (l.Kind == "reference") ++refused;
    // Owner and tag make two. The link adds the third when it could be created.
    EXPECT_EQ(refused, ec ? 2u : 3u);
}

TEST(ImportOpenAPI, RefusesWhatItCannotRead) {
    // Each pair is a document and a part of the message it must give. The unclosed list opens on
    // the second line and is reported where the text ends, on the third. The trailing comma would
    // pass in a YAML flow mapping, so that row shows that the text is held to JSON rules despite
    // the file name. In the last one every level repeats the one before ten times: a stands for 10
    // values, b for 100 and h for 100,000,000, out of a few hundred bytes.
    const std::pair<const char*, const char*> cases[] = {
        {"swagger: '1.2'\ninfo: {title: T, version: '1'}\npaths: {}\n", "Swagger 1.2 cannot"},
        {"openapi: 3.0.0\npaths: [\n", "api.yaml:3:"},
        {"{\"openapi\": \"3.0.0\", }", "invalid JSON"},
        {"- a\n- b\n", "not an object"},
        {"title: nothing\n", "no \"openapi\" version"},
        {"a: &a [x, x, x, x, x, x, x, x, x, x]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
         "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\nd: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
         "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\nf: &f [*e, *e, *e, *e, *e, *e, *e, *e, *e, *e]\n"
         "g: &g [*f, *f, *f, *f, *f, *f, *f, *f, *f, *f]\nh: &h [*g, *g, *g, *g, *g, *g, *g, *g, *g, *g]\n",
         "aliases expand"},
    };
    for (const auto& [text, want] : cases) {
        TempDir dir;
        auto im = importText(dir, text);
        ASSERT_FALSE(im.ok()) << text;
        // The message is matched in part, so its wording can change around the fragment.
        EXPECT_NE(im.error().message().find(want), std::string::npos) << im.error().message();
    }
}

TEST(ImportOpenAPI, ReadsYamlByTheCoreSchema) {
    // Parses text without a file; the name is just an argument. Quoting decides between number and
    // string for 200, and "yes" stays a string instead of becoming a boolean.
    auto doc = importer::ParseText(
        "a: 200\nb: '200'\nc: yes\nd: ~\ne: 0x1F\nf: 1.5e3\ng: &x {k: v}\nh: *x\n? 404\n: code\n", "t.yaml");
    ASSERT_TRUE(doc.ok()) << doc.error().message();
    EXPECT_EQ((*doc)["a"], 200);
    EXPECT_EQ((*doc)["b"], "200");
    EXPECT_EQ((*doc)["c"], "yes");
    EXPECT_TRUE((*doc)["d"].is_null());
    // 0x1F is 1 * 16 + 15 = 31, and 1.5e3 below is read as the float 1500.
    EXPECT_EQ((*doc)["e"], 31);
    EXPECT_EQ((*doc)["f"], 1500.0);
    // h is an alias of g, so the anchored mapping can be read through it with its content in
    // place.
    EXPECT_EQ((*doc)["h"]["k"], "v");
    // The key is written as a number in the long "? key" form. Object keys are strings here, so it
    // is found as "404", just as response codes are when they are not quoted.
    EXPECT_EQ((*doc)["404"], "code");
}

TEST(ImportOpenAPI, OutputIsByteExact) {
    TempDir dir;
    const std::string doc = testsupport::readText(std::string(ZARN_SOURCE_DIR) +
                                                  "/tests/fixtures/openapi-import/petstore-expanded.yaml");
    auto first = importText(dir, doc);
    // The second import overwrites the same file with the same text, so any difference between the
    // results would come from the importer itself.
    auto second = importText(dir, doc);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first->Files, second->Files);
    // The golden tree also catches a change that is the same on every run, which comparing two
    // imports cannot.
    testsupport::expectGolden(first->Files, "import/petstore-expanded");
}

// The real descriptions: each one imports, validates, and exports a
// document that keeps every operation and schema but where a loss was
// announced.
struct Fixture {
    const char* file;     // in tests/fixtures/openapi-import
    const char* root;     // the description inside the unpacked file
    // Exact number of operations the import must count, so replacing a fixture file means updating
    // it here.
    std::size_t operations;
};

TEST(ImportOpenAPI, RealDescriptionsRoundTrip) {
    const Fixture fixtures[] = {
        {"petstore.yaml", "petstore.yaml", 3},
        {"petstore-expanded.yaml", "petstore-expanded.yaml", 4},
        {"uspto.yaml", "uspto.yaml", 3},
        {"discord.json.xz", "discord.json", 242},
        {"openai.yaml.xz", "openai.yaml", 288},
        {"digitalocean.tar.xz", "digitalocean/description/DigitalOcean-public.v2.yaml", 659},
    };
    const std::string src = std::string(ZARN_SOURCE_DIR) + "/tests/fixtures/openapi-import/";
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.file);
        // Every fixture is unpacked into a folder of its own, so no file of another description
        // can satisfy a reference.
        TempDir dir;
        const std::string name = f.file;
        std::string cmd;
        // The tar test must come first, since such a name also ends in ".xz" and would otherwise
        // be unpacked to a raw archive under the root's name. The length check keeps size() - 7
        // from wrapping around on a short name, which would make compare throw.
        if (name.size() > 7 && name.compare(name.size() - 7, 7, ".tar.xz") == 0)
            cmd = "tar -xJf '" + src + name + "' -C '" + dir.path() + "'";
        else if (name.size() > 3 && name.compare(name.size() - 3, 3, ".xz") == 0)
            cmd = "xz -dc '" + src + name + "' > '" + dir.path() + "/" + f.root + "'";
        else
            cmd = "cp '" + src + name + "' '" + dir.path() + "/'";
        // The commands run in a shell and need tar and xz on the machine. The single quotes keep
        // paths with spaces in one piece. A non-zero status ends the test, and the command is
        // printed with the failure.
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        // For a plain copy the root is the file name itself; for an archive it is the path of the
        // description inside the unpacked tree.
        const std::string root = dir.path() + "/" + f.root;
        auto im = importer::ImportOpenAPI(root);
        ASSERT_TRUE(im.ok()) << im.error().message();
        // Guards the comparison below from the other side: operations that were skipped would
        // lower this count even if their losses were announced.
        EXPECT_EQ(im->Operations, f.operations);
        const std::string exported = writeAndExport(*im, dir.path() + "/zarn");
        ASSERT_FALSE(exported.empty());
        auto diffs = importer::CompareRoundTrip(root, *im, exported);
        ASSERT_TRUE(diffs.ok()) << diffs.error().message();
        // Counts every unannounced difference, while the loop prints just the first 20, so one
        // broken rule on a large description does not flood the log.
        std::size_t unannounced = 0;
        for (const auto& d : *diffs) {
            if (d.Announced) continue;
            // The counter goes up before the limit is tested, so it keeps counting after the
            // printing stops and the total below is the real one.
            if (++unannounced <= 20) ADD_FAILURE() << d.Pointer << ": " << d.Message;
        }
        EXPECT_EQ(unannounced, 0u);
    }
}

}  // namespace
}  // namespace zarn
