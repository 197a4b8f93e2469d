# Writes the toolchain tests' pinned package versions into a C++ source file
# (see src/emitter/toolchain_versions.h).
# Inputs: NODE_PACKAGE, NODE_LOCK, PYTHON_REQUIREMENTS, OUT.
file(READ "${NODE_PACKAGE}" package)
file(READ "${NODE_LOCK}" lock)

function(cxx_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

set(node "")
foreach(group dependencies devDependencies)
  string(JSON count ERROR_VARIABLE missing LENGTH "${package}" ${group})
  if(missing OR count EQUAL 0)
    continue()
  endif()
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name MEMBER "${package}" ${group} ${i})
    string(JSON version GET "${lock}" packages "node_modules/${name}" version)
    cxx_string(qname "${name}")
    cxx_string(qversion "${version}")
    string(APPEND node "        {${qname}, ${qversion}},\n")
  endforeach()
endforeach()

file(STRINGS "${PYTHON_REQUIREMENTS}" lines)
set(python "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  cxx_string(qline "${line}")
  string(APPEND python "        ${qline},\n")
endforeach()

set(text "// Generated at build time by cmake/toolchain_versions.cmake. Do not edit.
#include \"emitter/toolchain_versions.h\"

namespace zarn::emitter {

const std::vector<PinnedPackage>& NodeToolchainPackages() {
    static const std::vector<PinnedPackage> packages{
${node}    };
    return packages;
}

std::string_view NodePackageVersion(std::string_view name) {
    for (const auto& p : NodeToolchainPackages())
        if (p.Name == name) return p.Version;
    return {};
}

const std::vector<std::string_view>& PythonToolchainRequirements() {
    static const std::vector<std::string_view> lines{
${python}    };
    return lines;
}

}  // namespace zarn::emitter
")
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
