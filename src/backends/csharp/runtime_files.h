// The whole support files of the generated C# tree (runtime_files.cpp).
#pragma once

#include <string_view>

namespace zarn::csharp {

extern const std::string_view kZarnRead;        // Runtime/ZarnRead.cs
extern const std::string_view kZarnMiddleware;  // Middleware/ZarnMiddleware.cs
extern const std::string_view kZarnServer;      // Runtime/ZarnServer.cs

}  // namespace zarn::csharp
