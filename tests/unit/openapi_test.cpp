/*
 * Builds small contracts directly as ast::AST values, passes them to BuildOpenAPISpec and checks
 * the OpenAPI text that comes back. No parser or validator runs first, so a contract here may
 * refer to types it never declares. Two tests compare the whole text and so fix indentation, key
 * order and escaping. The others parse the text with nlohmann::json, where the order of object
 * keys no longer matters but the order of array elements still does. Each test fills its own AST
 * and shares no state with the rest, so they can run in any order.
 */
#include "openapi/openapi.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "emitter/text.h"
#include "test_support.h"

namespace zarn::openapi {
namespace {

using nlohmann::json;

using testsupport::action;
using testsupport::field;
using testsupport::module;

// One module, a model with every field shape, a model without fields and an
// enum: the whole document, byte for byte.
TEST(OpenAPIBuild, WholeDocument) {
    ast::Model login;
    login.Name = "LoginInput";
    login.Description = "Credentials <&>";
    // Being optional changes nothing in the property itself, which is still an array of strings.
    // It shows only in the required list, where tags is missing.
    ast::Field tags = field("tags", "string");
    tags.IsArray = true;
    tags.Optional = true;
    // A map field carries the type name Map together with IsMap, and its value type sits in
    // MapValueType. The value type becomes additionalProperties, here an integer schema with its
    // format and bounds.
    ast::Field scores = field("scores", "Map");
    scores.IsMap = true;
    scores.MapValueType = "int";
    // User is declared nowhere in this contract, yet the expected items hold a $ref to it. The
    // builder writes the reference from the name alone and leaves unknown types unreported.
    ast::Field friends = field("friends", "User");
    friends.IsArray = true;
    // The declaration order survives in the required array (email, scores, role, friends), while
    // the properties object comes out sorted by name (email, friends, role, scores, tags).
    login.Fields = {field("email", "string"), tags, scores, field("role", "Role"), friends};
    // A model without fields still gets an empty properties object, but no required key at all.
    ast::Model empty;
    empty.Name = "Empty";
    // The description set below must not turn up in the Role schema, whereas the description of a
    // model is copied into its schema.
    ast::Enum role;
    role.Name = "Role";
    role.Description = "not written";
    role.Values = {"admin", "user"};

    // The :id segment is expected as {id} in the path key and again as a required string
    // parameter. With no input and no query there is nothing for a caller to get wrong, so neither
    // 400 nor 415 is listed.
    ast::Action get = action("GetById", "GET", "/users/:id");
    get.Description = "Fetch one";
    get.Output = "LoginInput";  // middleware is listed, mapped to no scheme
    get.OutputArray = true;
    // This call passes no configuration, so Auth appears under x-zarn-middleware but brings
    // neither a security entry nor a 401 answer.
    get.Middleware = {"Auth"};
    // An action with an input gets a required requestBody and the answers 400 and 415. Since it
    // has no output, its 201 answer holds a description and no content.
    ast::Action create = action("Create", "POST", "/users");
    create.Input = "LoginInput";

    ast::AST c;
    // Error and ErrorDetail are expected among the schemas although neither is declared here: the
    // builder adds them for the shared error response. EmptyContract shows them absent when there
    // is nothing to describe.
    c.Models = {login, empty};
    c.Enums = {role};
    c.Modules = {module("Users", "/api", {get, create})};

    // The comparison covers two-space indentation, sorted keys and the lack of a newline after the
    // last brace. A key added to the builder's output has to be added here too, at its sorted
    // position.
    EXPECT_EQ(BuildOpenAPISpec(c), R"({
  "components": {
    "responses": {
      "Error": {
        "content": {
          "application/json": {
            "schema": {
              "$ref": "#/components/schemas/Error"
            }
          }
        },
        "description": "Error"
      }
    },
    "schemas": {
      "Empty": {
        "properties": {},
        "type": "object"
      },
      "Error": {
        "properties": {
          "details": {
            "items": {
              "$ref": "#/components/schemas/ErrorDetail"
            },
            "type": "array"
          },
          "error": {
            "type": "string"
          }
        },
        "required": [
          "error"
        ],
        "type": "object"
      },
      "ErrorDetail": {
        "properties": {
          "message": {
            "type": "string"
          },
          "path": {
            "type": "string"
          }
        },
        "required": [
          "path",
          "message"
        ],
        "type": "object"
      },
      "LoginInput": {
        "description": "Credentials \u003c\u0026\u003e",
        "properties": {
          "email": {
            "type": "string"
          },
          "friends": {
            "items": {
              "$ref": "#/components/schemas/User"
            },
            "type": "array"
          },
          "role": {
            "$ref": "#/components/schemas/Role"
          },
          "scores": {
            "additionalProperties": {
              "format": "int64",
              "maximum": 9007199254740991,
              "minimum": -9007199254740991,
              "type": "integer"
            },
            "type": "object"
          },
          "tags": {
            "items": {
              "type": "string"
            },
            "type": "array"
          }
        },
        "required": [
          "email",
          "scores",
          "role",
          "friends"
        ],
        "type": "object"
      },
      "Role": {
        "enum": [
          "admin",
          "user"
        ],
        "type": "string"
      }
    }
  },
  "info": {
    "title": "Zarn API",
    "version": "1.0.0"
  },
  "openapi": "3.0.3",
  "paths": {
    "/api/users": {
      "post": {
        "operationId": "Users_Create",
        "requestBody": {
          "content": {
            "application/json": {
              "schema": {
                "$ref": "#/components/schemas/LoginInput"
              }
            }
          },
          "required": true
        },
        "responses": {
          "201": {
            "description": "Success"
          },
          "400": {
            "$ref": "#/components/responses/Error"
          },
          "415": {
            "$ref": "#/components/responses/Error"
          },
          "500": {
            "$ref": "#/components/responses/Error"
          },
          "default": {
            "$ref": "#/components/responses/Error"
          }
        },
        "tags": [
          "Users"
        ]
      }
    },
    "/api/users/{id}": {
      "get": {
        "operationId": "Users_GetById",
        "parameters": [
          {
            "in": "path",
            "name": "id",
            "required": true,
            "schema": {
              "type": "string"
            }
          }
        ],
        "responses": {
          "200": {
            "content": {
              "application/json": {
                "schema": {
                  "items": {
                    "$ref": "#/components/schemas/LoginInput"
                  },
                  "type": "array"
                }
              }
            },
            "description": "Success"
          },
          "500": {
            "$ref": "#/components/responses/Error"
          },
          "default": {
            "$ref": "#/components/responses/Error"
          }
        },
        "summary": "Fetch one",
        "tags": [
          "Users"
        ],
        "x-zarn-middleware": [
          "Auth"
        ]
      }
    }
  }
})");
}

// With nothing declared, schemas and paths stay in the document as empty objects, while the shared
// error response and its two schemas are left out. The title and version are the ones used when no
// configuration is passed.
TEST(OpenAPIBuild, EmptyContract) {
    EXPECT_EQ(BuildOpenAPISpec(ast::AST{}),
              "{\n"
              "  \"components\": {\n"
              "    \"schemas\": {}\n"
              "  },\n"
              "  \"info\": {\n"
              "    \"title\": \"Zarn API\",\n"
              "    \"version\": \"1.0.0\"\n"
              "  },\n"
              "  \"openapi\": \"3.0.3\",\n"
              "  \"paths\": {}\n"
              "}");
}

// Shows how a module prefix and an action path become one key under paths, and how the actions on
// that key are told apart by their method in lower case.
TEST(OpenAPIBuild, PathKeysAndOperations) {
    ast::AST c;
    c.Modules = {
        module("Users", "/api",
                 {action("List", "GET", "/users"), action("Create", "POST", "/users"),
                  action("First", "PATCH", "/users/:id"),
                  action("Second", "PATCH", "/users/:id")}),
        // The prefix is joined as written: no slash is added or removed.
        module("Files", "/files/", {action("Get", "GET", "/:name.json")}),
        module("Orgs", "/orgs/:orgId",
                 {action("Pair", "GET", "/a/:id/b/:id"), action("Root", "GET", "")}),
    };
    // Parsing throws if the text is not valid JSON, which fails the test before any lookup.
    json doc = json::parse(BuildOpenAPISpec(c));
    // The const reference keeps the lookups below from changing the document, since operator[] on
    // a non-const json inserts a null for a missing key. On a const object the key must already
    // exist.
    const json& paths = doc["paths"];

    // Two methods on one path share one path object.
    EXPECT_EQ(paths["/api/users"].size(), 2u);
    // The operationId is the module name, an underscore and the action name, so List in Users
    // gives Users_List.
    EXPECT_EQ(paths["/api/users"]["get"]["operationId"], "Users_List");
    EXPECT_EQ(paths["/api/users"]["post"]["tags"], json::array({"Users"}));
    // What an action lacks is left out of its operation altogether, not written as an empty array,
    // object or string.
    EXPECT_FALSE(paths["/api/users"]["get"].contains("parameters"));
    EXPECT_FALSE(paths["/api/users"]["get"].contains("requestBody"));
    EXPECT_FALSE(paths["/api/users"]["get"].contains("summary"));

    // A later action on the same path and method replaces the earlier one.
    EXPECT_EQ(paths["/api/users/{id}"].size(), 1u);
    // The size of one tells that the two PATCH actions share a slot, but not which of them holds
    // it. The operationId does.
    EXPECT_EQ(paths["/api/users/{id}"]["patch"]["operationId"], "Users_Second");

    // "/files/" and "/:name.json" join to "/files//:name.json", double slash included. The
    // parameter name ends at the dot, so the suffix stays outside the braces. The ASSERT stops the
    // test here if the key is missing, before the next line looks it up.
    ASSERT_TRUE(paths.contains("/files//{name}.json"));
    EXPECT_EQ(paths["/files//{name}.json"]["get"]["parameters"][0]["name"], "name");

    // Prefix parameters come first; a name repeated in the path is declared once.
    const json& params = paths["/orgs/{orgId}/a/{id}/b/{id}"]["get"]["parameters"];
    // The joined path has three placeholders but two distinct names, orgId and id. The size is
    // asserted first because the lines below index both entries.
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0]["name"], "orgId");
    EXPECT_EQ(params[1]["name"], "id");
    EXPECT_EQ(params[1], json::parse(R"({"in":"path","name":"id","required":true,
                                         "schema":{"type":"string"}})"));
    // An empty action path leaves the prefix alone as the key, with no slash at its end.
    EXPECT_EQ(paths["/orgs/{orgId}"]["get"]["operationId"], "Orgs_Root");
}

// Covers how field types map to schemas, how a parent is joined, how a list of maps nests and what
// happens when a model and an enum share a name.
TEST(OpenAPIBuild, Schemas) {
    ast::Model allOptional;
    allOptional.Name = "Query";
    allOptional.Extends = "Base";  // the parent's schema joins through allOf
    ast::Field limit = field("limit", "int");
    // Both fields of this model are optional, which leaves nothing to require. The required key is
    // then expected to be absent, not an empty array.
    limit.Optional = true;
    ast::Field at = field("at", "datetime");
    at.Optional = true;
    allOptional.Fields = {limit, at};

    ast::Model scalars;
    scalars.Name = "Scalars";
    // Map<string, V>[] is a list of maps.
    ast::Field both = field("both", "Map");
    both.IsMap = true;
    both.IsArray = true;
    // The map's values are the model that contains the field. A $ref closes that cycle, where
    // writing the model out in place would never end.
    both.MapValueType = "Scalars";
    scalars.Fields = {field("f", "float"), field("b", "bool"), field("d", "date"),
                      field("u", "uuid"), both};

    ast::Model clash;
    clash.Name = "Clash";
    ast::Enum clashEnum;
    clashEnum.Name = "Clash";
    clashEnum.Values = {"x"};

    ast::AST c;
    c.Models = {allOptional, scalars, clash};
    c.Enums = {clashEnum};
    // The result is copied into its own json value because the parsed document is a temporary that
    // is gone after this statement. A reference into it would dangle.
    json schemas = json::parse(BuildOpenAPISpec(c))["components"]["schemas"];

    // A child model is a list of two parts: the $ref to its parent, then an object with its own
    // fields. Base itself is not declared, and the reference is written all the same.
    EXPECT_EQ(schemas["Query"]["allOf"][0], json::parse(R"({"$ref":"#/components/schemas/Base"})"));
    // The child's properties and required list sit in this second part, so looking for them
    // directly under Query would find nothing.
    const json& own = schemas["Query"]["allOf"][1];
    EXPECT_FALSE(own.contains("required"));
    EXPECT_EQ(own["properties"]["limit"], json::parse(R"({"type":"integer","format":"int64","minimum":-9007199254740991,"maximum":9007199254740991})"));
    EXPECT_EQ(own["properties"]["at"], json::parse(R"({"type":"string","format":"date-time"})"));

    const json& p = schemas["Scalars"]["properties"];
    // Just the type is compared here. The double format of a float is covered by the Defaults
    // test.
    EXPECT_EQ(p["f"]["type"], "number");
    EXPECT_EQ(p["b"]["type"], "boolean");
    EXPECT_EQ(p["d"], json::parse(R"({"type":"string","format":"date"})"));
    EXPECT_EQ(p["u"], json::parse(R"({"type":"string","format":"uuid"})"));
    EXPECT_EQ(p["both"], json::parse(R"({"type":"array","items":{"type":"object",
        "additionalProperties":{"$ref":"#/components/schemas/Scalars"}}})"));
    // The list follows the declarations. Sorted by name it would read b, both, d, f, u, and this
    // comparison would fail.
    EXPECT_EQ(schemas["Scalars"]["required"], json::parse(R"(["f","b","d","u","both"])"));

    // An enum declared under a model's name replaces the model's schema.
    EXPECT_EQ(schemas["Clash"], json::parse(R"({"type":"string","enum":["x"]})"));
}

// A field with a default is filled in by the servers: its default is written
// in its type, and it is not required.
TEST(OpenAPIBuild, Defaults) {
    ast::Model m;
    m.Name = "Order";
    ast::Enum state;
    state.Name = "State";
    state.Values = {"open", "done"};
    // Sets Default to the text as the parser stores it: a string literal keeps its quotes, while
    // numbers, booleans and enum values stand bare. The field is taken by value, so the changed
    // copy is what comes back.
    auto withDefault = [](ast::Field f, std::string d) {
        f.Default = std::move(d);
        return f;
    };
    // Each text has to become a JSON value of the field's own type: 1 and -0.5 turn into numbers,
    // false into a boolean, the quoted anon into a string without its quotes, and the bare open
    // into a string.
    m.Fields = {withDefault(field("qty", "int"), "1"),      withDefault(field("off", "float"), "-0.5"),
                withDefault(field("rush", "bool"), "false"), withDefault(field("who", "string"), "\"anon\""),
                withDefault(field("state", "State"), "open"), field("sku", "string")};
    ast::AST c;
    c.Models = {m};
    c.Enums = {state};
    json order = json::parse(BuildOpenAPISpec(c))["components"]["schemas"]["Order"];
    const json& p = order["properties"];
    EXPECT_EQ(p["qty"], json::parse(R"({"type":"integer","format":"int64","minimum":-9007199254740991,"maximum":9007199254740991,"default":1})"));
    EXPECT_EQ(p["off"], json::parse(R"({"type":"number","format":"double","default":-0.5})"));
    EXPECT_EQ(p["rush"], json::parse(R"({"type":"boolean","default":false})"));
    EXPECT_EQ(p["who"], json::parse(R"({"type":"string","default":"anon"})"));
    // In OpenAPI 3.0 keys written beside a $ref are ignored, so a default placed there would be
    // lost. Wrapping the reference in allOf lets the default stand next to it.
    EXPECT_EQ(p["state"], json::parse(R"({"allOf":[{"$ref":"#/components/schemas/State"}],"default":"open"})"));
    // None of these fields is marked optional, so it is the default alone that takes the other
    // five off the list.
    EXPECT_EQ(order["required"], json::parse(R"(["sku"])"));
}

// Each operation answers what the servers answer: the success status with
// the output's schema, and the one error shape; queries are parameters.
TEST(OpenAPIBuild, OperationsTellWhatServersAnswer) {
    ast::Model base;
    base.Name = "Paging";
    ast::Field limit = field("limit", "int");
    limit.Optional = true;
    base.Fields = {limit};
    ast::Model q;
    q.Name = "Filter";
    q.Extends = "Paging";
    ast::Field tags = field("tags", "string");
    tags.IsArray = true;
    // A query field whose type is a model is expected under content as application/json, whereas
    // the scalar and array fields carry a plain schema. Being optional, it is written with
    // required set to false.
    ast::Field near = field("near", "Paging");
    near.Optional = true;
    q.Fields = {field("term", "string"), tags, near};

    // One row is one action on /x: its method and output on the left, the success status and body
    // schema it should lead to on the right. An empty output means the action returns nothing.
    struct Case {
        const char* method;
        const char* output;
        bool array;
        const char* status;
        const char* schema;  // "" when the answer has no body
    };
    // The status follows from the method and the output together. POST answers 201 with or without
    // a body, DELETE answers 204 without an output but 200 with one, and GET and PUT answer 200.
    const Case cases[] = {
        {"GET", "Paging", true, "200", R"({"type":"array","items":{"$ref":"#/components/schemas/Paging"}})"},
        {"GET", "", false, "200", ""},
        {"POST", "int", false, "201", R"({"type":"integer","format":"int64","minimum":-9007199254740991,"maximum":9007199254740991})"},
        {"POST", "", false, "201", ""},
        {"PUT", "datetime", false, "200", R"({"type":"string","format":"date-time"})"},
        {"DELETE", "", false, "204", ""},
        {"DELETE", "Paging", false, "200", R"({"$ref":"#/components/schemas/Paging"})"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::string(t.method) + " " + t.output);
        ast::Action a = action("act", t.method, "/x");
        a.Output = t.output;
        a.OutputArray = t.array;
        ast::AST c;
        c.Models = {base, q};
        c.Modules = {module("M", "", {a})};
        // Operations are keyed by the method in lower case, so GET from the table has to be
        // lowered before the lookup. The operation is copied out because the parsed document does
        // not outlive the statement.
        json op = json::parse(BuildOpenAPISpec(c))["paths"]["/x"][emitter::AsciiLower(t.method)];
        const json& responses = op["responses"];
        // The three are the success status, 500 and default. These actions have no input, query or
        // middleware, so 400, 415 and 401 must not show up.
        ASSERT_EQ(responses.size(), 3u) << responses;
        ASSERT_TRUE(responses.contains(t.status)) << responses;
        // Looks at the first character because comparing a const char* with "" would compare
        // addresses, not text.
        if (*t.schema == '\0')
            EXPECT_FALSE(responses[t.status].contains("content"));
        else
            EXPECT_EQ(responses[t.status]["content"]["application/json"]["schema"], json::parse(t.schema));
        EXPECT_EQ(responses["500"], json::parse(R"({"$ref":"#/components/responses/Error"})"));
        EXPECT_EQ(responses["default"], json::parse(R"({"$ref":"#/components/responses/Error"})"));
    }

    // The query model's fields, inherited ones first; a GET's input joins
    // them, as the client sends it in the query string too.
    ast::Action list = action("list", "GET", "/items/:id");
    // Filter extends Paging, so the parameters should come as id from the path, limit from the
    // parent, then term, tags and near as declared. The arrays are compared in order, so a swap
    // fails the test.
    list.Query = "Filter";
    ast::Action find = action("find", "GET", "/find");
    // The same kind of input on a POST would become a requestBody. On this GET its field limit has
    // to appear as a query parameter.
    find.Input = "Paging";
    ast::AST c;
    c.Models = {base, q};
    c.Modules = {module("M", "", {list, find})};
    json paths = json::parse(BuildOpenAPISpec(c))["paths"];
    EXPECT_EQ(paths["/items/{id}"]["get"]["parameters"], json::parse(R"([
        {"in":"path","name":"id","required":true,"schema":{"type":"string"}},
        {"in":"query","name":"limit","required":false,"schema":{"type":"integer","format":"int64","minimum":-9007199254740991,"maximum":9007199254740991}},
        {"in":"query","name":"term","required":true,"schema":{"type":"string"}},
        {"in":"query","name":"tags","required":true,"schema":{"type":"array","items":{"type":"string"}}},
        {"in":"query","name":"near","required":false,
         "content":{"application/json":{"schema":{"$ref":"#/components/schemas/Paging"}}}}])"));
    EXPECT_FALSE(paths["/find"]["get"].contains("requestBody"));
    EXPECT_EQ(paths["/find"]["get"]["parameters"][0]["name"], "limit");
}

// What the configuration adds, and the names the document keeps for its own
// schemas when the contract already uses them.
TEST(OpenAPIBuild, ConfigurationSecurityAndOwnNames) {
    // These two models take the names that the builder would otherwise use for its own error
    // schemas.
    ast::Model error;
    error.Name = "Error";
    error.Fields = {field("code", "int")};
    ast::Model detail;
    detail.Name = "ErrorDetail";
    ast::Action guarded = action("drop", "DELETE", "/items/:id");
    // ApiKeyAuth is listed twice on purpose. The operation should name it once in security and
    // once in x-zarn-middleware, keeping the order of first appearance: ApiKeyAuth, Audit.
    guarded.Middleware = {"ApiKeyAuth", "Audit", "ApiKeyAuth"};
    ast::Action create = action("create", "POST", "/items");
    create.Input = "Error";
    // Audit has no entry in the security configuration, so it is listed as middleware but adds no
    // security and no 401.
    create.Middleware = {"Audit"};
    ast::Action find = action("find", "GET", "/items");
    find.Query = "Error";
    ast::AST c;
    c.Models = {error, detail};
    c.Modules = {module("Items", "", {guarded, create, find})};

    // These values take the place of the default title and version that the calls without a
    // configuration get.
    config::OpenAPIConfig cfg;
    cfg.Title = "Items";
    cfg.Version = "2.1.0";
    cfg.Description = "All the items";
    // The second server has an empty description, which must be dropped from its entry and not
    // written as an empty string.
    cfg.Servers = {{"https://api.example.com/v2", "production"}, {"http://localhost:8080", ""}};
    // The key is matched with the middleware names of the actions, and the value is JSON text that
    // has to end up in the document as an object, not as a quoted string.
    cfg.Security["ApiKeyAuth"] = R"({"in":"header","name":"x-api-key","type":"apiKey"})";
    cfg.Security["Unused"] = R"({"scheme":"bearer","type":"http"})";
    json doc = json::parse(BuildOpenAPISpec(c, cfg));

    EXPECT_EQ(doc["info"], json::parse(R"({"title":"Items","version":"2.1.0","description":"All the items"})"));
    EXPECT_EQ(doc["servers"], json::parse(R"([{"url":"https://api.example.com/v2","description":"production"},
                                              {"url":"http://localhost:8080"}])"));
    // The user's Error and ErrorDetail stay theirs; the error body takes the
    // next free names, and every error answer points at it.
    const json& schemas = doc["components"]["schemas"];
    EXPECT_TRUE(schemas["Error"]["properties"].contains("code"));
    // Both names are taken, so both get the suffix 2. The reference inside Error2 has to follow
    // the renaming, or it would point at the user's ErrorDetail.
    EXPECT_EQ(schemas["Error2"]["properties"]["details"]["items"], json::parse(R"({"$ref":"#/components/schemas/ErrorDetail2"})"));
    EXPECT_EQ(schemas["ErrorDetail2"]["required"], json::parse(R"(["path","message"])"));
    // The response keeps the name Error because responses and schemas are separate groups under
    // components. Just the schema it refers to changes.
    EXPECT_EQ(doc["components"]["responses"]["Error"]["content"]["application/json"]["schema"],
              json::parse(R"({"$ref":"#/components/schemas/Error2"})"));
    // Only schemes some action uses are declared.
    EXPECT_EQ(doc["components"]["securitySchemes"],
              json::parse(R"({"ApiKeyAuth":{"type":"apiKey","in":"header","name":"x-api-key"}})"));

    // Which errors are listed depends on the action: 401 needs middleware with a configured
    // scheme, 400 a body or a query, and 415 a body. So the POST row has both 400 and 415, and the
    // GET row with its query has 400 alone.
    struct Case {
        const char* path;
        const char* method;
        std::vector<std::string> statuses;
        const char* security;    // "" for none
        const char* middleware;  // "" for none
    } cases[] = {
        {"/items/{id}", "delete", {"204", "401", "500", "default"}, R"([{"ApiKeyAuth":[]}])", R"(["ApiKeyAuth","Audit"])"},
        {"/items", "post", {"201", "400", "415", "500", "default"}, "", R"(["Audit"])"},
        {"/items", "get", {"200", "400", "500", "default"}, "", ""},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::string(t.method) + " " + t.path);
        const json& op = doc["paths"][t.path][t.method];
        std::vector<std::string> statuses;
        // The keys of a json object come out sorted as text, with digits before letters, so the
        // expected lists are written in that order and default comes last.
        for (const auto& [status, response] : op["responses"].items()) statuses.push_back(status);
        EXPECT_EQ(statuses, t.statuses);
        // Whether the key exists is checked on its own, so the value is looked up just for rows
        // that expect one.
        EXPECT_EQ(op.contains("security"), *t.security != '\0');
        if (*t.security != '\0') {
            EXPECT_EQ(op["security"], json::parse(t.security));
        }
        EXPECT_EQ(op.contains("x-zarn-middleware"), *t.middleware != '\0');
        if (*t.middleware != '\0') {
            EXPECT_EQ(op["x-zarn-middleware"], json::parse(t.middleware));
        }
    }
}

}  // namespace
}  // namespace zarn::openapi
