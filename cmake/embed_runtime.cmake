# Writes a C++ source holding each runtime support file of a backend or the
# client (kept as a real file under src/backends/<stack>/runtime/ or
# src/frontend/<client>/runtime/) as a raw string literal, keyed by
# "<stack>/<name>".
set(body "// Generated at build time from the runtime folders under src; do not edit.\n#include \"emitter/runtime_files.h\"\n\nnamespace zarn::emitter::runtime_data {\n\nconst RuntimeEntry kEntries[] = {\n")
set(count 0)
foreach(f ${FILES})
  file(READ ${SRC_DIR}/${f} content)
  string(REGEX REPLACE "^(backends|frontend)/" "" key "${f}")
  string(REPLACE "/runtime/" "/" key "${key}")
  string(APPEND body "    {\"${key}\", R\"zarnruntime(${content})zarnruntime\"},\n")
  math(EXPR count "${count} + 1")
endforeach()
string(APPEND body "    {\"\", \"\"},\n};\nconst std::size_t kEntryCount = ${count};\n\n}  // namespace zarn::emitter::runtime_data\n")
file(WRITE ${OUT} "${body}")
