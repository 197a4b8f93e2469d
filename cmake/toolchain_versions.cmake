# Writes the toolchain tests' pinned package versions into a C++ source file
# (see src/emitter/toolchain_versions.h).
# Inputs: NODE_PACKAGE, NODE_LOCK, PYTHON_REQUIREMENTS, GO_MOD, RUST_LOCK,
# JAVA_LOCK, PHP_LOCK, OUT.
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

# "name version" lines (Maven and Debian pins), comments left out.
function(name_version_pairs out path)
  file(STRINGS "${path}" lines)
  set(body "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^([^ \t]+)[ \t]+([^ \t]+)$")
      message(FATAL_ERROR "${path}: expected `name version`, got `${line}`")
    endif()
    cxx_string(qname "${CMAKE_MATCH_1}")
    cxx_string(qversion "${CMAKE_MATCH_2}")
    string(APPEND body "        {${qname}, ${qversion}},\n")
  endforeach()
  set(${out} "${body}" PARENT_SCOPE)
endfunction()

name_version_pairs(java "${JAVA_LOCK}")
name_version_pairs(php "${PHP_LOCK}")

# go.mod: the go directive and the required modules.
file(STRINGS "${GO_MOD}" lines)
set(go_version "")
set(go "")
set(in_require FALSE)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line MATCHES "^go[ \t]+([^ \t]+)$")
    set(go_version "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^require[ \t]*\\($")
    set(in_require TRUE)
  elseif(line STREQUAL ")")
    set(in_require FALSE)
  elseif(in_require AND line MATCHES "^([^ \t]+)[ \t]+([^ \t]+)")
    cxx_string(qname "${CMAKE_MATCH_1}")
    cxx_string(qversion "${CMAKE_MATCH_2}")
    string(APPEND go "        {${qname}, ${qversion}},\n")
  elseif(line MATCHES "^require[ \t]+([^ \t(]+)[ \t]+([^ \t]+)")
    cxx_string(qname "${CMAKE_MATCH_1}")
    cxx_string(qversion "${CMAKE_MATCH_2}")
    string(APPEND go "        {${qname}, ${qversion}},\n")
  endif()
endforeach()
if(go_version STREQUAL "" OR go STREQUAL "")
  message(FATAL_ERROR "${GO_MOD}: no go directive or no required module")
endif()
cxx_string(qgo_version "${go_version}")

# Cargo.lock: the locked version of each direct dependency of the generated
# package (zarn-generated), in the lock's order.
file(READ "${RUST_LOCK}" cargo_lock)
# The whole lock, shipped with every generated package.
set(rust_lock_text "${cargo_lock}")
string(REPLACE ";" "\\;" cargo_lock "${cargo_lock}")
string(REPLACE "[[package]]" ";" blocks "${cargo_lock}")
set(crate_versions "")
set(direct "")
foreach(block IN LISTS blocks)
  if(NOT block MATCHES "name = \"([^\"]+)\"\nversion = \"([^\"]+)\"")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(version "${CMAKE_MATCH_2}")
  if(name STREQUAL "zarn-generated")
    if(NOT block MATCHES "dependencies = \\[([^]]*)\\]")
      message(FATAL_ERROR "${RUST_LOCK}: zarn-generated lists no dependencies")
    endif()
    string(REGEX MATCHALL "\"[^\"]+\"" direct "${CMAKE_MATCH_1}")
  else()
    set("crate_${name}" "${version}")
  endif()
endforeach()
set(rust "")
foreach(dep IN LISTS direct)
  string(REPLACE "\"" "" dep "${dep}")
  # A crate locked in two versions is listed as "name version".
  string(REGEX REPLACE " .*" "" dep_name "${dep}")
  set(version "${crate_${dep_name}}")
  if(dep MATCHES " (.+)$")
    set(version "${CMAKE_MATCH_1}")
  endif()
  if(version STREQUAL "")
    message(FATAL_ERROR "${RUST_LOCK}: no version locked for ${dep}")
  endif()
  cxx_string(qname "${dep_name}")
  cxx_string(qversion "${version}")
  string(APPEND rust "        {${qname}, ${qversion}},\n")
endforeach()
if(rust STREQUAL "")
  message(FATAL_ERROR "${RUST_LOCK}: no package zarn-generated")
endif()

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

std::string_view GoToolchainGoVersion() { return ${qgo_version}; }

const std::vector<PinnedPackage>& GoToolchainModules() {
    static const std::vector<PinnedPackage> modules{
${go}    };
    return modules;
}

const std::vector<PinnedPackage>& RustToolchainCrates() {
    static const std::vector<PinnedPackage> crates{
${rust}    };
    return crates;
}

std::string_view RustToolchainLock() {
    return R\"zarnlock(${rust_lock_text})zarnlock\";
}

const std::vector<PinnedPackage>& JavaToolchainPins() {
    static const std::vector<PinnedPackage> pins{
${java}    };
    return pins;
}

const std::vector<PinnedPackage>& PhpToolchainPackages() {
    static const std::vector<PinnedPackage> packages{
${php}    };
    return packages;
}

std::string_view PinnedVersion(const std::vector<PinnedPackage>& packages, std::string_view name) {
    for (const auto& p : packages)
        if (p.Name == name) return p.Version;
    return {};
}

}  // namespace zarn::emitter
")
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
