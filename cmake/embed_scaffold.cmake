# Writes a C++ source holding each scaffold file, by its path in the new
# project, as a raw string literal; the table keeps the order of FILES.
set(body "// Generated at build time from src/cli/scaffold; do not edit.\n#include \"cli/scaffold_files.h\"\n\nnamespace zarn::cli::scaffold {\n\nconst ScaffoldFile kFiles[] = {\n")
set(count 0)
foreach(f ${FILES})
  file(READ ${SRC_DIR}/${f} content)
  string(APPEND body "    {\"${f}\", R\"zarnscaffold(${content})zarnscaffold\"},\n")
  math(EXPR count "${count} + 1")
endforeach()
string(APPEND body "};\nconst std::size_t kFileCount = ${count};\n\n}  // namespace zarn::cli::scaffold\n")
file(WRITE ${OUT} "${body}")
