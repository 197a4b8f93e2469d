// The README written for the Go, Rust, Java, C# and PHP backends: the files
// it lists are the ones written, the versions it names are the ones the
// toolchain tests pin, and its wiring snippet implements the first module.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "emitter/toolchain_versions.h"
#include "test_support.h"

namespace zarn {
namespace {

using namespace testsupport;

// Reads a whole file given by its path from the source root, in binary mode so that line endings
// reach the comparisons unchanged. A file that cannot be opened is reported by name but does not
// stop the test: the result is then an empty string, and the searches made in it fail too.
std::string sourceFile(const std::string& rel) {
    std::ifstream in(std::string(ZARN_SOURCE_DIR) + "/" + rel, std::ios::binary);
    EXPECT_TRUE(in.good()) << rel;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Two modules, one with a path parameter, a body and a void action, the
// other with no model at all.
ast::AST smallContract() {
    ast::AST a;
    a.Models.push_back(model("User", {field("id", "uuid"), field("name", "string")}));
    a.Models.push_back(model("NewUser", {field("name", "string")}));
    ast::Action get = action("get", "GET", "/users/:id");
    // Only create has an Input, and remove has neither Input nor Output. That is why the Go
    // snippet below expects Remove to return a bare error while Get returns a *models.User and an
    // error.
    get.Output = "User";
    ast::Action create = action("create", "POST", "/users");
    create.Input = "NewUser";
    create.Output = "User";
    a.Modules.push_back(module("Users", "/api", {get, create, action("remove", "DELETE", "/users/:id")}));
    // Being the second module, Health is expected in the snippets only as something left to fill
    // in: a comment in Go, services::NotImplemented in Rust, a closing remark in Java.
    a.Modules.push_back(module("Health", "", {action("ping", "GET", "/health")}));
    return a;
}

// Every row of the Structure table names files the backend writes: a file,
// a folder holding some, or a comma-separated list of files.
void expectRowsWritten(const std::string& readme, const std::map<std::string, std::string>& tree,
                       const std::string& backend) {
    std::istringstream lines(readme);
    int rows = 0;
    for (std::string line; std::getline(lines, line);) {
        // Table rows that name files open with a backtick in the first cell, so the heading row,
        // the dashes below it and ordinary prose are passed over.
        if (line.rfind("| `", 0) != 0) continue;
        // Takes the text between the first two backticks. For "| `main.go` |" the closing one is
        // at index 10, so 10 - 3 = 7 characters from index 3 give main.go.
        const std::string cell = line.substr(3, line.find('`', 3) - 3);
        ++rows;
        std::istringstream paths(cell);
        for (std::string path; std::getline(paths, path, ',');) {
            // Splitting "a, b" at the comma leaves a blank in front of the second path, which
            // would spoil both the exact lookup and the prefix test.
            if (path.front() == ' ') path.erase(0, 1);
            // A path with a placeholder in braces is compared only up to the brace:
            // models/{Name}.java would be looked for as anything under models/.
            auto brace = path.find('{');
            const std::string prefix = brace == std::string::npos ? path : path.substr(0, brace);
            bool found = tree.count(path) > 0;
            // A plain file name must be a key of the tree. The prefix test, where rfind at
            // position 0 means "starts with", counts only for a folder ending in a slash or a path
            // with a brace, so main.go is not satisfied by main.go.txt.
            for (const auto& [file, _] : tree)
                if ((path.back() == '/' || brace != std::string::npos) && file.rfind(prefix, 0) == 0) found = true;
            EXPECT_TRUE(found) << backend << ": the README lists `" << path << "`, which is not written";
        }
    }
    // Without a minimum of four rows, a README whose table was gone or laid out differently would
    // pass, since the loop would have nothing to check.
    EXPECT_GT(rows, 3) << backend << "\n" << readme;
}

TEST(BackendReadme, FilesVersionsAndSnippet) {
    const ast::AST contract = smallContract();
    const std::string goMod = sourceFile("tests/toolchain/go/pins/go.mod");
    const std::string cargoLock = sourceFile("tests/toolchain/rust/Cargo.lock");
    const std::string mavenLock = sourceFile("tests/toolchain/java/maven.lock");
    const std::string phpLock = sourceFile("tests/toolchain/php/debian-packages.lock");

    // The pins as the README must show them, each checked against the file it
    // comes from.
    std::vector<std::string> goPins{"You need Go " + std::string(emitter::GoToolchainGoVersion()) + " or newer"};
    // The line breaks on both sides make the version match as a whole line: 1.2 would not be found
    // in a line that says 1.23.
    EXPECT_NE(goMod.find("\ngo " + std::string(emitter::GoToolchainGoVersion()) + "\n"), std::string::npos);
    for (const auto& m : emitter::GoToolchainModules()) {
        // The same name and version are used twice: as go.mod writes them, to check the pin
        // itself, and below as the bullet the README must show.
        std::string line = std::string(m.Name) + " " + std::string(m.Version);
        EXPECT_NE(goMod.find(line), std::string::npos) << line;
        goPins.push_back("- `" + std::string(m.Name) + "` " + std::string(m.Version) + "\n");
    }
    std::vector<std::string> rustPins;
    for (const auto& c : emitter::RustToolchainCrates()) {
        // A lock entry has the version on the line right after the name, so searching for both
        // lines at once ties the version to this crate and not to another one.
        std::string entry = "name = \"" + std::string(c.Name) + "\"\nversion = \"" + std::string(c.Version) + "\"";
        EXPECT_NE(cargoLock.find(entry), std::string::npos) << entry;
        rustPins.push_back("- `" + std::string(c.Name) + "` " + std::string(c.Version) + "\n");
    }
    for (const char* pin : {"spring-boot-starter-parent 3.5.7\n", "java 17\n"})
        EXPECT_NE(mavenLock.find(pin), std::string::npos) << pin;
    // Only the start of each package version is compared, which is as much as the PHP text below
    // names: 8.2 and 8.83. What follows in the lock may vary.
    for (const char* pin : {"php-cli 2:8.2+", "php-laravel-framework 8.83."})
        EXPECT_NE(phpLock.find(pin), std::string::npos) << pin;

    // The parts are searched for one by one, so their order in the list says nothing about their
    // order in the README.
    struct Case {
        std::string backend;
        std::vector<std::string> parts;
    };
    // Go must stay first and Rust second, because their pins are appended by index after the list.
    std::vector<Case> cases{
        {"go",
         {"func (myUsersService) Get(ctx context.Context, id string) (*models.User, error) {\n"
          "\treturn nil, errNotImplemented\n}",
          "func (myUsersService) Remove(ctx context.Context, id string) error {\n\treturn errNotImplemented\n}",
          "func (e *statusError) StatusCode() int { return e.status }",
          "svc := &Services{Users: myUsersService{}}\n\t// svc.Health = <your interfaces.HealthService>",
          "cp main.go gen/main.go\ncd gen && go build ./... && go run .", "| `main.go` |"}},
        {"rust",
         {"impl UsersService for MyUsersService {",
          "async fn get(&self, _id: String) -> Result<User, Box<dyn std::error::Error + Send + Sync>> {\n"
          "        Err(ServiceError::new(501, \"not implemented\").into())",
          "users: Arc::new(MyUsersService),\n        health: Arc::new(services::NotImplemented),",
          "axum::serve(listener, build_router(services))", "cargo build --locked && cargo run --locked --bin app",
          "// src/bin/app.rs", "needs Rust 1.85 or newer", "Your code goes in `src/bin/`"}},
        {"java",
         {"Spring Boot 3.5.7", "You need Java 17", "@SpringBootApplication\npublic class Application {",
          "import com.example.generated.models.NewUser;",
          "    @Override\n    public User create(NewUser input) {\n        throw notImplemented();\n    }",
          "@org.springframework.stereotype.Service\npublic class UsersService implements IUsersService {",
          "org.springframework.http.HttpStatus.NOT_IMPLEMENTED", "Likewise a `@Service` for `IHealthService`.",
          "mvn package && java -jar target/zarn-generated-0.1.0.jar"}},
        {"csharp",
         {"public class UsersService : IUsersService",
          "    public Task<User> Get(string Id) =>\n        throw new ServiceException(501, \"not implemented\");",
          "builder.Services.AddSingleton<IUsersService, UsersService>();",
          "builder.Services.AddZarn();", "app.MapZarn();", "cd gen && dotnet run"}},
        {"php",
         {"on PHP 8.2 and Laravel 8.83", "cp -R gen/app gen/routes your-laravel-app/",
          "final class UsersService implements IUsersService",
          "    public function get(string $id): User\n    {\n        abort(501, 'not implemented');\n    }",
          "$this->app->bind(\\App\\Services\\IUsersService::class, \\App\\Services\\UsersService::class);",
          "Route::middleware('api')->group(base_path('routes/api.php'));", "apiPrefix: ''"}},
    };
    // The Go and Rust version lines come from the pin tables and so follow them when a pin moves.
    // The Java and PHP versions are spelled out in the cases and have to be edited by hand,
    // together with the lock checks above.
    cases[0].parts.insert(cases[0].parts.end(), goPins.begin(), goPins.end());
    cases[1].parts.insert(cases[1].parts.end(), rustPins.begin(), rustPins.end());

    for (const auto& c : cases) {
        const auto& backend = backendNamed(c.backend);
        // The last argument is the output folder, and the commands expected above repeat it, as in
        // "cd gen && dotnet run".
        const std::string readme = cli::generatedReadme(contract, &backend, nullptr, "gen");
        for (const auto& part : c.parts) EXPECT_NE(readme.find(part), std::string::npos) << c.backend << ": " << part << "\n" << readme;
        // The sections the README always had are still there, in order.
        auto structure = readme.find("## Structure"), modules = readme.find("## Modules\n\n- **Users** (3 actions)"),
             wire = readme.find("## Wire Up the Server"), regenerate = readme.find("## Regenerate");
        // The search for Modules includes its first bullet, so it also checks that get, create and
        // remove are counted as 3 actions.
        EXPECT_TRUE(structure < modules && modules < wire && wire < regenerate) << c.backend << "\n" << readme;
        EXPECT_EQ(readme.find("tsconfig"), std::string::npos) << c.backend;
        // The tree has to be rendered from the same contract as the README, or the table would be
        // checked against files of other modules and models.
        expectRowsWritten(readme, renderBackend(c.backend, contract), c.backend);

        // A contract without modules still gets its install and run steps.
        const std::string bare = cli::generatedReadme(ast::AST{}, &backend, nullptr, "gen");
        EXPECT_NE(bare.find("## Run"), std::string::npos) << c.backend << "\n" << bare;
    }
}

// The generated trees agree with the pins the README names: Go's go.mod
// requires the pinned modules, Rust's Cargo.toml depends on exactly the
// locked crates, Java's pom.xml names the pinned Spring Boot.
TEST(BackendReadme, TreesAgreeWithThePins) {
    const ast::AST contract = smallContract();
    const std::string goMod = renderBackend("go", contract).at("go.mod");
    EXPECT_NE(goMod.find("\ngo " + std::string(emitter::GoToolchainGoVersion()) + "\n"), std::string::npos) << goMod;
    for (const auto& m : emitter::GoToolchainModules())
        EXPECT_NE(goMod.find(std::string(m.Name) + " " + std::string(m.Version)), std::string::npos) << goMod;

    const std::string cargo = renderBackend("rust", contract).at("Cargo.toml");
    // Skips the heading itself: "[dependencies]" and its line break are 15 characters.
    std::string deps = cargo.substr(cargo.find("[dependencies]\n") + 15);
    std::vector<std::string> declared;
    std::istringstream lines(deps);
    // What stands before the first blank on a line is the crate's name, so `serde = "1"` would
    // give serde. Headings of later sections are skipped, but entries below them would count as
    // dependencies.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '[') declared.push_back(line.substr(0, line.find(' ')));
    std::vector<std::string> locked;
    for (const auto& c : emitter::RustToolchainCrates()) locked.emplace_back(c.Name);
    // Only the declared names are sorted, so the comparison also requires the crate table to be in
    // name order already.
    std::sort(declared.begin(), declared.end());
    EXPECT_EQ(declared, locked);
    // The lock the package ships is the one the toolchain test builds with.
    EXPECT_EQ(renderBackend("rust", contract).at("Cargo.lock"), sourceFile("tests/toolchain/rust/Cargo.lock"));

    const std::string pom = renderBackend("java", contract).at("pom.xml");
    const std::string boot(emitter::PinnedVersion(emitter::JavaToolchainPins(), "spring-boot-starter-parent"));
    EXPECT_NE(pom.find("<version>" + boot + "</version>"), std::string::npos) << pom;
}

}  // namespace
}  // namespace zarn

namespace zarn {
namespace {

// The service class a README shows is named for the module, with Impl added
// where a type its file imports already has that name.
TEST(BackendReadme, ServiceClassKeepsClearOfImportedTypes) {
    // The model has the very name the service class would get, and as the action's output it is
    // imported into the file that shows the class.
    ast::AST a;
    a.Models.push_back(testsupport::model("UsersService", {testsupport::field("id", "uuid")}));
    ast::Action get = testsupport::action("get", "GET", "/users/:id");
    get.Output = "UsersService";
    a.Modules.push_back(testsupport::module("Users", "/api", {get}));
    const std::string java = cli::generatedReadme(a, &testsupport::backendNamed("java"), nullptr, "gen");
    EXPECT_NE(java.find("// com/example/UsersServiceImpl.java\n"), std::string::npos) << java;
    EXPECT_NE(java.find("public class UsersServiceImpl implements IUsersService {"), std::string::npos) << java;
    const std::string php = cli::generatedReadme(a, &testsupport::backendNamed("php"), nullptr, "gen");
    EXPECT_NE(php.find("final class UsersServiceImpl implements IUsersService\n"), std::string::npos) << php;
    // The binding has to name the renamed class as well, or Laravel would be pointed at a class
    // the snippet does not define.
    EXPECT_NE(php.find("\\App\\Services\\UsersServiceImpl::class);"), std::string::npos) << php;

    // A model called Override, imported for a method, would take @Override.
    a.Models.push_back(testsupport::model("Override", {testsupport::field("x", "int")}));
    a.Modules[0].Actions[0].Output = "Override";
    const std::string java2 = cli::generatedReadme(a, &testsupport::backendNamed("java"), nullptr, "gen");
    // With a model named Override imported, a plain @Override would refer to that model, which is
    // no annotation, so the full name is expected. The second search includes the indentation and
    // the line break and therefore does not match the qualified form.
    EXPECT_NE(java2.find("    @java.lang.Override\n    public Override get("), std::string::npos) << java2;
    EXPECT_EQ(java2.find("    @Override\n"), std::string::npos) << java2;
}

}  // namespace
}  // namespace zarn
