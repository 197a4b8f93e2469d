// Shared by the Node backend and TypeScript client tests: the worked example
// contract built in memory. The generic helpers (builders, fixture loading,
// temporary folders, golden trees) come from test_support.h.
#pragma once

#include "contract/ast.h"
#include "test_support.h"

namespace zarn::nodetest {

namespace stdfs = std::filesystem;

using testsupport::action;
using testsupport::array;
using testsupport::expectGolden;
using testsupport::field;
using testsupport::loadFixture;
using testsupport::mapOf;
using testsupport::model;
using testsupport::module;
using testsupport::optional;
using testsupport::readText;
using testsupport::readTree;
using testsupport::TempDir;
using testsupport::withDefault;

// example is the worked example: enum Role, models Address, User,
// CreateUser and UserFilter, module Users with six actions, and module
// Admin that reaches only User (and through it Address and Role).
inline ast::AST example() {
    ast::AST c;
    ast::Enum role;
    role.Name = "Role";
    role.Description = "Account role";
    role.Values = {"admin", "member"};
    c.Enums.push_back(role);

    c.Models.push_back(model("Address", {field("street", "string"), field("city", "string"),
                                         optional(field("zip", "string"))}));
    c.Models.push_back(model("User", {field("id", "uuid"), field("role", "Role"), optional(field("address", "Address")),
                                      array(field("tags", "string")), mapOf("scores", "int"),
                                      field("createdAt", "datetime")}));
    c.Models.push_back(model("CreateUser", {field("name", "string"), withDefault(field("role", "Role"), "member"),
                                            withDefault(optional(field("age", "int")), "18"),
                                            withDefault(field("active", "bool"), "true"),
                                            withDefault(field("nickname", "string"), "\"anon\"")}));
    c.Models.push_back(model("UserFilter", {optional(field("role", "Role")), optional(field("limit", "int")),
                                            optional(field("active", "bool")), optional(field("search", "string"))}));

    auto list = action("listUsers", "GET", "/users");
    list.Query = "UserFilter";
    list.Output = "User";
    list.OutputArray = true;
    auto get = action("getUser", "GET", "/users/:id");
    get.Output = "User";
    auto create = action("createUser", "POST", "/users");
    create.Input = "CreateUser";
    create.Output = "User";
    create.Middleware = {"auth"};
    auto update = action("updateUser", "PUT", "/users/:id");
    update.Input = "CreateUser";
    update.Output = "User";
    auto del = action("deleteUser", "DELETE", "/users/:id");
    del.Middleware = {"auth", "admin"};
    auto ping = action("ping", "GET", "/ping");
    auto users = module("Users", "/api", {list, get, create, update, del, ping});
    users.Description = "User accounts";
    c.Modules.push_back(users);

    auto audit = action("auditUser", "GET", "/admin/users/:id");
    audit.Output = "User";
    c.Modules.push_back(module("Admin", "", {audit}));
    return c;
}

}  // namespace zarn::nodetest
