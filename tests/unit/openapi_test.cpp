#include "openapi/openapi.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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
    ast::Field tags = field("tags", "string");
    tags.IsArray = true;
    tags.Optional = true;
    ast::Field scores = field("scores", "Map");
    scores.IsMap = true;
    scores.MapValueType = "int";
    ast::Field friends = field("friends", "User");
    friends.IsArray = true;
    login.Fields = {field("email", "string"), tags, scores, field("role", "Role"), friends};
    ast::Model empty;
    empty.Name = "Empty";
    ast::Enum role;
    role.Name = "Role";
    role.Description = "not written";
    role.Values = {"admin", "user"};

    ast::Action get = action("GetById", "GET", "/users/:id");
    get.Description = "Fetch one";
    get.Output = "LoginInput";  // outputs, queries and middleware are not represented
    get.OutputArray = true;
    get.Middleware = {"Auth"};
    ast::Action create = action("Create", "POST", "/users");
    create.Input = "LoginInput";

    ast::AST c;
    c.Models = {login, empty};
    c.Enums = {role};
    c.Modules = {module("Users", "/api", {get, create})};

    EXPECT_EQ(BuildOpenAPISpec(c), R"({
  "components": {
    "schemas": {
      "Empty": {
        "properties": {},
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
          "200": {
            "description": "Success"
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
            "description": "Success"
          }
        },
        "summary": "Fetch one",
        "tags": [
          "Users"
        ]
      }
    }
  }
})");
}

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
    json doc = json::parse(BuildOpenAPISpec(c));
    const json& paths = doc["paths"];

    // Two methods on one path share one path object.
    EXPECT_EQ(paths["/api/users"].size(), 2u);
    EXPECT_EQ(paths["/api/users"]["get"]["operationId"], "Users_List");
    EXPECT_EQ(paths["/api/users"]["post"]["tags"], json::array({"Users"}));
    EXPECT_FALSE(paths["/api/users"]["get"].contains("parameters"));
    EXPECT_FALSE(paths["/api/users"]["get"].contains("requestBody"));
    EXPECT_FALSE(paths["/api/users"]["get"].contains("summary"));

    // A later action on the same path and method replaces the earlier one.
    EXPECT_EQ(paths["/api/users/{id}"].size(), 1u);
    EXPECT_EQ(paths["/api/users/{id}"]["patch"]["operationId"], "Users_Second");

    ASSERT_TRUE(paths.contains("/files//{name}.json"));
    EXPECT_EQ(paths["/files//{name}.json"]["get"]["parameters"][0]["name"], "name");

    // Prefix parameters come first; a name repeated in the path is declared once.
    const json& params = paths["/orgs/{orgId}/a/{id}/b/{id}"]["get"]["parameters"];
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0]["name"], "orgId");
    EXPECT_EQ(params[1]["name"], "id");
    EXPECT_EQ(params[1], json::parse(R"({"in":"path","name":"id","required":true,
                                         "schema":{"type":"string"}})"));
    EXPECT_EQ(paths["/orgs/{orgId}"]["get"]["operationId"], "Orgs_Root");
}

TEST(OpenAPIBuild, Schemas) {
    ast::Model allOptional;
    allOptional.Name = "Query";
    allOptional.Extends = "Base";  // the parent is not represented
    ast::Field limit = field("limit", "int");
    limit.Optional = true;
    ast::Field at = field("at", "datetime");
    at.Optional = true;
    allOptional.Fields = {limit, at};

    ast::Model scalars;
    scalars.Name = "Scalars";
    // A map that is also a list is still an object property.
    ast::Field both = field("both", "Map");
    both.IsMap = true;
    both.IsArray = true;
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
    json schemas = json::parse(BuildOpenAPISpec(c))["components"]["schemas"];

    EXPECT_FALSE(schemas["Query"].contains("required"));
    EXPECT_EQ(schemas["Query"]["properties"]["limit"], json::parse(R"({"type":"integer"})"));
    EXPECT_EQ(schemas["Query"]["properties"]["at"], json::parse(R"({"type":"string"})"));

    const json& p = schemas["Scalars"]["properties"];
    EXPECT_EQ(p["f"]["type"], "number");
    EXPECT_EQ(p["b"]["type"], "boolean");
    EXPECT_EQ(p["d"], json::parse(R"({"type":"string"})"));
    EXPECT_EQ(p["u"], json::parse(R"({"type":"string"})"));
    EXPECT_EQ(p["both"], json::parse(R"({"type":"object",
        "additionalProperties":{"$ref":"#/components/schemas/Scalars"}})"));
    EXPECT_EQ(schemas["Scalars"]["required"], json::parse(R"(["f","b","d","u","both"])"));

    // An enum declared under a model's name replaces the model's schema.
    EXPECT_EQ(schemas["Clash"], json::parse(R"({"type":"string","enum":["x"]})"));
}

}  // namespace
}  // namespace zarn::openapi
