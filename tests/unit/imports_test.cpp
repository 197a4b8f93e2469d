/*
 * Checks how ImportManager turns the imports added to it into the import lines of one language.
 * The Go form sorts and groups them, while the other forms keep the order of adding. One manager
 * can be formatted for several languages in turn, because the signs "=" and ":" in an import are
 * given their meaning by the language passed to Format.
 */
#include "emitter/codegen/imports.h"

#include <gtest/gtest.h>

namespace zarn::codegen {
namespace {

constexpr const char* kChi = "github.com/go-chi/chi/v5";

TEST(CodegenImports, GoGroupsAndSorts) {
    ImportManager m;
    m.Add("net/http", GroupStdlib);
    m.Add(kChi, GroupExternal);
    m.Add("encoding/json", GroupStdlib);
    m.Add("example.com/app/models", GroupLocal);
    // Standard library paths form the first block. External and local paths share the second,
    // sorted together, so the example.com path comes before the github.com one although it was
    // added last.
    EXPECT_EQ(m.Format("go"),
              "import (\n"
              "\t\"encoding/json\"\n"
              "\t\"net/http\"\n"
              "\n"
              "\t\"example.com/app/models\"\n"
              "\t\"github.com/go-chi/chi/v5\"\n"
              ")\n");
}

TEST(CodegenImports, GoEdgeShapes) {
    ImportManager none;
    EXPECT_EQ(none.Format("go"), "");

    ImportManager one;
    one.Add("time", GroupStdlib);
    // A single import takes the short form without parentheses, for a local path as well as a
    // standard one.
    EXPECT_EQ(one.Format("go"), "import \"time\"\n");

    ImportManager oneLocal;
    oneLocal.Add("example.com/app/models", GroupLocal);
    EXPECT_EQ(oneLocal.Format("go"), "import \"example.com/app/models\"\n");

    ImportManager stdOnly;
    stdOnly.Add("time", GroupStdlib);
    stdOnly.Add("context", GroupStdlib);
    EXPECT_EQ(stdOnly.Format("go"), "import (\n\t\"context\"\n\t\"time\"\n)\n");

    ImportManager extOnly;
    extOnly.Add("b/x", GroupLocal);
    extOnly.Add("a/y", GroupExternal);
    // Without standard library imports there is no first block, and so no blank line.
    EXPECT_EQ(extOnly.Format("go"), "import (\n\t\"a/y\"\n\t\"b/x\"\n)\n");

    // The first kind wins: "time" stays standard library.
    ImportManager dup;
    dup.Add("time", GroupStdlib);
    dup.Add("time", GroupExternal);
    dup.Add("x/y", GroupExternal);
    EXPECT_EQ(dup.Format("go"), "import (\n\t\"time\"\n\n\t\"x/y\"\n)\n");

    // Aliases are not understood by the Go rendering.
    ImportManager alias;
    alias.Add("c=chi", GroupExternal);
    EXPECT_EQ(alias.Format("go"), "import \"c=chi\"\n");
}

TEST(CodegenImports, OtherLanguages) {
    ImportManager m;
    m.Add("std::io", GroupStdlib);
    m.Add("Json=serde_json", GroupExternal);
    m.Add("os:path", GroupStdlib);
    // The alias sign is read before the colon: Python gives "import b:c as a", not a from-import.
    m.Add("a=b:c", GroupLocal);
    m.Add("std::io", GroupLocal);  // repeat: ignored

    struct Case {
        const char* lang;
        const char* want;
    };
    // The language key is case-sensitive: "Go" gets the same plain form as the empty key, not the
    // grouped block of "go".
    const Case cases[] = {
        {"rust", "use std::io;\nuse serde_json as Json;\nuse os:path;\nuse b:c as a;\n"},
        {"php", "use std::io;\nuse serde_json as Json;\nuse os:path;\nuse b:c as a;\n"},
        {"java", "import std::io;\nimport Json=serde_json;\nimport os:path;\nimport a=b:c;\n"},
        {"csharp", "using std::io;\nusing Json=serde_json;\nusing os:path;\nusing a=b:c;\n"},
        // "std::io" holds colons, so Python reads it as a from-import of an
        // empty name: the pieces are split at every ":".
        {"python",
         "from std import \nimport serde_json as Json\nfrom os import path\nimport b:c as a\n"},
        {"Go", "import std::io\nimport Json=serde_json\nimport os:path\nimport a=b:c\n"},
        {"", "import std::io\nimport Json=serde_json\nimport os:path\nimport a=b:c\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(m.Format(c.lang), c.want) << c.lang;

    ImportManager empty;
    for (const char* lang : {"rust", "php", "java", "csharp", "python", "other"})
        EXPECT_EQ(empty.Format(lang), "") << lang;
}

TEST(CodegenImports, ExtraPiecesIgnored) {
    ImportManager m;
    // Pieces after the second are dropped: "a=b=c" reads as b under the alias a, and "m:n:o" in
    // Python as n from m. Rust does not split at colons, so it keeps m:n:o whole.
    m.Add("a=b=c", GroupStdlib);
    m.Add("m:n:o", GroupStdlib);
    EXPECT_EQ(m.Format("python"), "import b as a\nfrom m import n\n");
    EXPECT_EQ(m.Format("rust"), "use b as a;\nuse m:n:o;\n");
}

}  // namespace
}  // namespace zarn::codegen
