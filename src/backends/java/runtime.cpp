// Runtime support of the generated tree, written as whole files under
// runtime/ (package com.example.generated.runtime). Each is kept as a real
// Java file in src/backends/java/runtime/ and written with the banner in
// front:
//   Wire.java          reading a request strictly: the body as a JSON tree
//                      (415 for another media type), the checks of every
//                      scalar, list and map, query values read as their type,
//                      every problem collected with its wire path
//   InvalidRequest.java  the 400 answer's exception, carrying every problem
//   ErrorAnswers.java  the error shape of every answer the tree gives:
//                      400, 404, 405 (with Allow), 415, a service's
//                      ResponseStatusException, and 500 for anything else
//                      (logged, never sent)
//   WebSetup.java      Tomcat lets an encoded "/" through to the router, so
//                      a path parameter is decoded exactly once, and answers
//                      what it refuses itself in the same JSON shape
// Checks.java (checks.cpp) holds the contract's own checks, built on Wire.
#include <string>

#include "backends/java/java.h"
#include "emitter/runtime_files.h"

namespace zarn::java {

Status emitRuntime(const JavaContract& contract, emitter::OutputSink& out) {
    for (const char* name : {"Wire.java", "InvalidRequest.java", "ErrorAnswers.java", "WebSetup.java"})
        if (auto st = out.Write(std::string("runtime/") + name, kBanner + std::string(emitter::RuntimeFile("java", name)));
            !st.ok())
            return st;
    return emitChecks(contract, out);
}

}  // namespace zarn::java
