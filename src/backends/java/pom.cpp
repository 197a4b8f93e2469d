// pom.xml: the Maven project of the generated tree. The sources sit beside
// the project file (models/, services/, controllers/), so the source folder
// is the project folder itself.
#include <string>

#include "backends/java/java.h"

namespace zarn::java {

// The Spring Boot line the generated code is built and tested against.
inline constexpr std::string_view kSpringBootVersion = "3.5.7";

Status emitPom(emitter::OutputSink& out) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += emitter::Banner("<!--", "-->");
    s += R"(<project xmlns="http://maven.apache.org/POM/4.0.0"
         xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
         xsi:schemaLocation="http://maven.apache.org/POM/4.0.0 https://maven.apache.org/xsd/maven-4.0.0.xsd">
  <modelVersion>4.0.0</modelVersion>

  <parent>
    <groupId>org.springframework.boot</groupId>
    <artifactId>spring-boot-starter-parent</artifactId>
    <version>)";
    s += kSpringBootVersion;
    s += R"(</version>
    <relativePath/>
  </parent>

  <groupId>)";
    s += xmlText(kPackageRoot);
    s += R"(</groupId>
  <artifactId>zarn-generated</artifactId>
  <version>0.1.0</version>
  <packaging>jar</packaging>

  <properties>
    <java.version>17</java.version>
  </properties>

  <dependencies>
    <dependency>
      <groupId>org.springframework.boot</groupId>
      <artifactId>spring-boot-starter-web</artifactId>
    </dependency>
    <dependency>
      <groupId>org.springframework.boot</groupId>
      <artifactId>spring-boot-starter-validation</artifactId>
    </dependency>
  </dependencies>

  <build>
    <sourceDirectory>${project.basedir}</sourceDirectory>
    <plugins>
      <plugin>
        <groupId>org.springframework.boot</groupId>
        <artifactId>spring-boot-maven-plugin</artifactId>
      </plugin>
    </plugins>
  </build>
</project>
)";
    return out.Write("pom.xml", std::move(s));
}

}  // namespace zarn::java
