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

// example is the worked example (tests/fixtures/example): enum Role, models
// Address, User, CreateUser and UserFilter, module Users with six actions,
// and module Admin that reaches only User (and through it Address and Role).
inline ast::AST example() { return testsupport::loadFixture("example"); }

}  // namespace zarn::nodetest
