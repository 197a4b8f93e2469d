#include "emitter/tshelpers/tshelpers.h"

#include <gtest/gtest.h>

namespace zarn::tshelpers {
namespace {

TEST(TsHelpers, Scalars) {
    const std::pair<const char*, const char*> cases[] = {
        {"string", "string"}, {"int", "number"},     {"float", "number"}, {"bool", "boolean"},
        {"date", "string"},   {"datetime", "string"}, {"uuid", "string"},  {"User", "User"},
        {"Int", "Int"},       {"String", "String"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(ZarnScalarToTS(in), want) << in;
    EXPECT_EQ(ZarnTypeToTS("float", true), "number[]");
    EXPECT_EQ(ZarnTypeToTS("Role", false), "Role");
}

TEST(TsHelpers, Fields) {
    struct Case {
        const char* type;
        bool isArray, isMap, optional;
        const char* mapValue;
        const char* want;
    };
    const Case cases[] = {
        {"int", true, false, false, "", "number[]"},
        {"User", true, false, false, "", "User[]"},
        {"Map", false, true, false, "uuid", "Record<string, string>"},
        {"Map", false, true, false, "Address", "Record<string, Address>"},
        {"Map", true, true, false, "int", "Record<string, number>"},  // never an array of records
        {"Role", false, false, false, "", "Role"},
        {"bool", false, false, true, "", "boolean"},  // the "?" belongs to the caller
    };
    for (const auto& c : cases) {
        ast::Field f;
        f.Name = "f";
        f.Type = c.type;
        f.IsArray = c.isArray;
        f.IsMap = c.isMap;
        f.Optional = c.optional;
        f.MapValueType = c.mapValue;
        EXPECT_EQ(ZarnFieldToTS(f), c.want) << c.type << "/" << c.mapValue;
    }
}

TEST(TsHelpers, OutputType) {
    EXPECT_EQ(FormatOutputType("", false), "void");
    EXPECT_EQ(FormatOutputType("", true), "void");
    EXPECT_EQ(FormatOutputType("datetime", true), "string[]");
    EXPECT_EQ(FormatOutputType("User", false), "User");
}

}  // namespace
}  // namespace zarn::tshelpers
