// ZarnGenerated.csproj: the web project the generated sources build in.
#include "backends/csharp/csharp.h"

namespace zarn::csharp {

// Writes one fixed project file and returns the sink's status; nothing in it depends on the
// contract. ImplicitUsings lets generated sources such as ServiceException.cs name Exception, and
// the interfaces name Task, without a using line for either.
Status emitCsproj(emitter::OutputSink& sink) {
    std::string out = emitter::Banner("<!--", "-->");
    out +=
        "<Project Sdk=\"Microsoft.NET.Sdk.Web\">\n"
        "\n"
        "  <PropertyGroup>\n"
        "    <TargetFramework>net8.0</TargetFramework>\n"
        "    <Nullable>enable</Nullable>\n"
        "    <ImplicitUsings>enable</ImplicitUsings>\n"
        "    <RootNamespace>ZarnGenerated</RootNamespace>\n"
        "  </PropertyGroup>\n"
        "\n"
        "</Project>\n";
    return sink.Write("ZarnGenerated.csproj", std::move(out));
}

}  // namespace zarn::csharp
