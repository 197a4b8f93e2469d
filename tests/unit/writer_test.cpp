#include "emitter/codegen/writer.h"

#include <gtest/gtest.h>

namespace zarn::codegen {
namespace {

TEST(CodegenWriter, IndentsOnlyAtLineStart) {
    Writer w("\t");
    w.Indent();
    w.Write("a").Write("b");  // second call is mid-line
    EXPECT_EQ(w.Bytes(), "\tab");

    Writer m("\t");
    m.Indent();
    m.Write("x\ny");  // the line after an embedded newline is not indented
    m.Write("z");     // still mid-line
    EXPECT_EQ(m.Bytes(), "\tx\nyz");
}

TEST(CodegenWriter, EmptyLinesAndLevels) {
    Writer w("\t");
    w.Indent();
    w.Indent();
    w.Writeln("");  // an explicit empty Writeln keeps the indentation
    w.Indent();
    w.BlankLine();  // a blank line never does
    w.Dedent();
    w.Dedent();
    w.Dedent();
    w.Dedent();  // already at 0
    EXPECT_EQ(w.Level(), 0);
    w.Writeln("}");
    EXPECT_EQ(w.Bytes(), "\t\t\n\n}\n");
}

TEST(CodegenWriter, BlocksNest) {
    Writer w("    ");
    w.WriteBlock("impl X {", "}", [&] {
        w.WriteBlock("fn f() {", "}", [&] { w.Writeln("g();"); });
        w.BlankLine();
        w.Writeln("const A: i32 = 1;");
    });
    EXPECT_EQ(w.Bytes(),
              "impl X {\n"
              "    fn f() {\n"
              "        g();\n"
              "    }\n"
              "\n"
              "    const A: i32 = 1;\n"
              "}\n");

    Writer plain("");  // go.mod style: levels add nothing
    plain.WriteBlock("require (", ")", [&] { plain.Writeln("x v1"); });
    EXPECT_EQ(plain.Bytes(), "require (\nx v1\n)\n");
}

}  // namespace
}  // namespace zarn::codegen
