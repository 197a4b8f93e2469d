#!/usr/bin/env bash
# Checks the Java backend's output with a real Maven and Spring Boot build.
#
#   bash run.sh PATH-TO-ZARN
#
# Generates the `zarn init` scaffold (and the scaffold again after an
# incremental run), the rich, hostile and java-edge fixtures, shadow.zarn
# (types named like the Java types the generated code uses) and a contract
# whose OpenAPI document is too large for one class file constant, and the
# project `zarn import openapi` makes of Discord's published description,
# the clash table (tests/fixtures/clashes), and compiles each tree with
# `mvn -o compile`, with the application class and service its README shows.
# A second `zarn generate` must keep the user's classes (and every other
# file) as they were, and the tree must still build; the clash table's tree,
# regenerated likewise, is served with echoing services and its wire names
# are checked both ways. Then the conformance scenario packages the
# conformance tree with the stub services of tests/conformance/stacks/java,
# serves it and drives it with the generated TypeScript client.
#
# Maven's local repository lives under java-<key> in the toolchain cache
# (see ../lib.sh),
# keyed by maven.lock; it is filled online once (about a minute, 56 MB) and
# every later build runs offline.
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh" java "$@"
command -v mvn >/dev/null || fail "mvn not found (scripts/deps.sh --with-toolchains installs maven)"
command -v xz >/dev/null || fail "xz not found (Debian package xz-utils)"
command -v java >/dev/null || fail "java not found (scripts/deps.sh --with-toolchains installs openjdk-17-jdk-headless)"
java -version 2>&1 | grep -q 'version "\(1[7-9]\|2[0-9]\)' || fail "Java 17 or newer is needed"

boot=$(awk '$1 == "spring-boot-starter-parent" { print $2 }' "$HERE/maven.lock")
key=$(sha256sum "$HERE/maven.lock" | cut -c1-16)
M2=$CACHE/java-$key
export ZARN_MAVEN_REPO=$M2/repo
# Short builds: a JVM that skips the optimising compiler starts much faster.
export MAVEN_OPTS="${MAVEN_OPTS:-} -XX:TieredStopAtLevel=1 -XX:+UseSerialGC"
MVN=(timeout 600 mvn -B -q -Dstyle.color=never -Dmaven.repo.local="$ZARN_MAVEN_REPO")

# A server this script starts runs in a process group of its own (setsid),
# stopped by that group.
SERVER_PID=""
stop_server() {
    [ -n "$SERVER_PID" ] || return 0
    kill -TERM -- "-$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
    SERVER_PID=""
}
at_exit stop_server

# generate_tree PROJECT-DIR TREE [FLAGS...]: runs zarn in the project's zarn/
# folder and writes the tree to $WORK/trees/TREE.
generate_tree() {
    local project=$1 tree=$2
    shift 2
    local rel
    rel=$(realpath --relative-to="$project/zarn" "$WORK/trees/$tree")
    (cd "$project/zarn" && timeout 120 "$ZARN" generate --backend=java --frontend=none --out "$rel" "$@" >/dev/null) ||
        fail "zarn generate for $tree"
}

step "zarn init"
mkdir -p "$WORK/scaffold" "$WORK/trees"
(cd "$WORK/scaffold" && timeout 60 "$ZARN" init >/dev/null) || fail "zarn init"
generate_tree "$WORK/scaffold" scaffold
grep -q "<version>$boot</version>" "$WORK/trees/scaffold/pom.xml" ||
    fail "the generated pom.xml does not name spring-boot-starter-parent $boot (maven.lock)"

# The local repository: filled once, online, by packaging the scaffold with
# an application class (compile and package plugins both); offline after.
mkdir -p "$M2"
exec 9>"$M2.lock"
timeout 1200 flock 9 || fail "timed out waiting for $M2.lock"
if [ ! -f "$M2/.zarn-ready" ]; then
    step "filling the Maven repository in $M2 (online, once)"
    rm -rf "$ZARN_MAVEN_REPO"
    cp -R "$WORK/trees/scaffold" "$WORK/fill"
    mkdir -p "$WORK/fill/app"
    cp "$REPO/tests/conformance/stacks/java/stubs/ConformanceApplication.java" "$WORK/fill/app/"
    (cd "$WORK/fill" && "${MVN[@]}" -DskipTests package >"$WORK/fill.log" 2>&1) || {
        tail -40 "$WORK/fill.log" >&2
        fail "mvn package (online) failed"
    }
    touch "$M2/.zarn-ready"
fi
flock -u 9
echo "== $(mvn -v 2>/dev/null | head -1 | sed 's/\x1b\[[0-9;]*m//g'), Spring Boot $boot"

# The scaffold after an incremental run: one module file changes, so only
# its files are rewritten and the rest must still fit.
cp -R "$WORK/scaffold" "$WORK/incremental"
generate_tree "$WORK/incremental" incremental
sleep 1
printf '\n' >>"$WORK/incremental/zarn/modules/auth.zarn"
generate_tree "$WORK/incremental" incremental --incremental

for fixture in rich hostile java-edge; do
    cp -R "$REPO/tests/fixtures/$fixture" "$WORK/$fixture"
    generate_tree "$WORK/$fixture" "$fixture"
done
mkdir -p "$WORK/shadow/zarn"
cp "$HERE/shadow.zarn" "$WORK/shadow/zarn/app.zarn"
generate_tree "$WORK/shadow" shadow --input app.zarn
# The clash table: names real APIs carry that Java spellings fold together.
cp -R "$REPO/tests/fixtures/clashes" "$WORK/clashes"
generate_tree "$WORK/clashes" clashes --input app.zarn
# A contract whose OpenAPI document is far above the 65,535 bytes one string
# constant of a class file holds, with text beyond ASCII.
mkdir -p "$WORK/big/zarn"
{
    note=$(printf 'café € 😀 C:\\users\\u0041 %.0s' $(seq 1 8))
    for i in $(seq 1 400); do
        printf 'model Big%d {\n  description: "%s"\n  f%d: string\n}\n\n' "$i" "$note" "$i"
    done
    printf 'module Items {\n  action list {\n    method: GET\n    path: /items\n    output: Big1[]\n  }\n}\n'
} >"$WORK/big/zarn/app.zarn"
generate_tree "$WORK/big" big --input app.zarn
# A published API description (Discord's, 242 operations) imported by zarn:
# the project `zarn import` lays out is generated as its config says, with
# the Java backend and the TypeScript client, and compiled like the others.
step "zarn import openapi discord.json"
mkdir -p "$WORK/discord"
xz -dc "$REPO/tests/fixtures/openapi-import/discord.json.xz" >"$WORK/discord/discord.json" ||
    fail "xz -dc discord.json.xz"
(cd "$WORK/discord" && timeout 60 "$ZARN" import openapi discord.json -o zarn >"$WORK/discord-import.log" 2>&1) || {
    tail -20 "$WORK/discord-import.log" >&2
    fail "zarn import openapi discord.json"
}
(cd "$WORK/discord/zarn" && timeout 120 "$ZARN" generate --backend java --frontend typescript >/dev/null) ||
    fail "zarn generate for the imported discord project"
test -f "$WORK/discord/generated/pom.xml" && test -f "$WORK/discord/generated/client/api.ts" ||
    fail "the imported project's generated/ lacks pom.xml or client/api.ts"
mv "$WORK/discord/generated" "$WORK/trees/discord"

# compile TREE: Maven's output is shown only when the build fails.
compile() {
    (cd "$WORK/trees/$1" && "${MVN[@]}" -o compile >"$WORK/$1.log" 2>&1) || {
        grep -E 'ERROR|error:' "$WORK/$1.log" | head -40 >&2
        return 1
    }
}
# readme_classes TREE: the classes the tree's README shows (each Java block
# opens with "// com/example/<Class>.java"), written where it says, so that
# the compile below builds them with the tree.
readme_classes() {
    local tree="$WORK/trees/$1" out="" line on=0
    while IFS= read -r line; do
        if [ "$line" = '```java' ]; then
            on=1 out=""
        elif [ "$on" = 1 ] && [ "$line" = '```' ]; then
            on=0
        elif [ "$on" = 1 ] && [ -z "$out" ]; then
            out="$tree/${line#// }"
            mkdir -p "$(dirname "$out")" && : >"$out"
        elif [ "$on" = 1 ]; then
            printf '%s\n' "$line" >>"$out"
        fi
    done <"$tree/README.md"
    test -f "$tree/com/example/Application.java"
}
for tree in scaffold incremental rich hostile java-edge shadow clashes big discord; do
    check "README's classes of $tree" readme_classes "$tree"
    check "mvn -o compile $tree" compile "$tree"
done

# embedded_document: the compiled tree of the large contract holds its
# document byte for byte as `zarn openapi -o` writes it (the class is loaded
# and its bytes read back; the conformance run checks the route itself).
embedded_document() {
    (cd "$WORK/big/zarn" && timeout 60 "$ZARN" openapi app.zarn -o "$WORK/big.json" >/dev/null) || return 1
    [ "$(stat -c %s "$WORK/big.json")" -gt 131072 ] || return 1
    cat >"$WORK/Dump.java" <<'EOF'
import java.lang.reflect.Field;
import java.nio.file.Files;
import java.nio.file.Path;

public class Dump {
    public static void main(String[] args) throws Exception {
        Field f = Class.forName("com.example.generated.runtime.OpenApiDocument").getDeclaredField("DOCUMENT");
        f.setAccessible(true);
        Files.write(Path.of(args[0]), (byte[]) f.get(null));
    }
}
EOF
    timeout 120 java -cp "$WORK/trees/big/target/classes" "$WORK/Dump.java" "$WORK/big.embedded" &&
        cmp "$WORK/big.json" "$WORK/big.embedded"
}
check "a document above 64 KB is embedded byte for byte" embedded_document

# The clash table's tree served with services that echo what they are sent
# (clashes/EchoServices.java, the user's services in place of the README's
# 501 stub, and kept by a second `zarn generate`): every
# field, enum value and path reaches the wire exactly as the contract writes
# it, both ways; an absent optional field stays absent, and AuditEntry's
# narrowed `type` takes only a Zone.
# serve TREE: packages the tree and starts it on a free port (PORT).
serve() {
    local tree="$WORK/trees/$1" log="$WORK/$1-server.log"
    (cd "$tree" && "${MVN[@]}" -o -DskipTests package >"$WORK/$1-package.log" 2>&1) || {
        grep -E 'ERROR|error:' "$WORK/$1-package.log" | head -40 >&2
        return 1
    }
    setsid java -XX:TieredStopAtLevel=1 -jar "$tree/target/zarn-generated-0.1.0.jar" --server.address=127.0.0.1 \
        --server.port=0 --spring.main.banner-mode=off >"$log" 2>&1 &
    SERVER_PID=$!
    PORT=""
    for _ in $(seq 1 600); do
        PORT=$(sed -n 's/.*Tomcat started on port \([0-9]*\).*/\1/p' "$log" | head -1)
        [ -n "$PORT" ] && return 0
        kill -0 "$SERVER_PID" 2>/dev/null || break
        sleep 0.1
    done
    tail -20 "$log" >&2
    return 1
}
# answers METHOD PATH BODY EXPECTED: the status and body of one request.
answers() {
    local got
    got=$(curl -sS -m 10 -X "$1" -H 'Content-Type: application/json' ${3:+--data-binary "$3"} \
        -w ' %{http_code}' "http://127.0.0.1:$PORT$2") || return 1
    [ "$got" = "$4" ] || {
        printf '  %s %s\n    sent     %s\n    expected %s\n    got      %s\n' "$1" "$2" "$3" "$4" "$got" >&2
        return 1
    }
}
wire_names() {
    local w='{"StartTime":"a","StartTime_":"b","startTime":"c","start_time":4,"a_b":1,"aB":2,"AB":true,"_":"u"}'
    local q='StartTime=a&StartTime_=b&startTime=c&start_time=4&a_b=1&aB=2&AB=true&_=u' ok=0 zone d
    answers POST "/widgets/window?$q" "$w" "$w 201" || ok=1
    answers POST /widgets/audit '{"type":"InProgress","tags":["red","red_","Red","_"],"cursor":"x"}' \
        '{"type":"InProgress","tags":["red","red_","Red","_"],"cursor":"x"} 201' || ok=1
    for zone in Etc_GMT_0 Etc_GMT0 in_progress inProgress; do
        answers POST /widgets/audit "{\"type\":\"$zone\",\"tags\":[],\"limit\":3,\"cursor\":\"\"}" \
            "{\"type\":\"$zone\",\"tags\":[],\"limit\":3,\"cursor\":\"\"} 201" || ok=1
    done
    answers POST /widgets/audit '{"type":"red","tags":["ASC"],"cursor":"x"}' \
        '{"error":"Validation failed","details":[{"path":"type","message":"must be a Zone: one of Etc_GMT_0, Etc_GMT0, in_progress, inProgress, InProgress"},{"path":"tags[0]","message":"must be a Color: one of red, red_, Red, _"}]} 400' || ok=1
    for d in ASC asc desc DESC; do answers GET /2.0/colors "" "\"$d\" 200" || ok=1; done
    answers GET /widgets/7 "" '{"id":7} 200' || ok=1
    answers GET /widgets/by-name/abc "" '{"id":3} 200' || ok=1
    answers GET /1-click/apps/a%2Fb "" '{"code":"a/b"} 200' || ok=1
    answers POST /widgets/extension '{"name":"n"}' '{"schema":"n"} 201' || ok=1
    answers PUT /2.0/private '{}' '{} 200' || ok=1
    return $ok
}
# The README's wiring survives regeneration: after the classes it has the
# user write were compiled with the tree (above), a second `zarn generate`
# leaves every file as it was, the user's untouched and zarn's rewritten to
# the same bytes, and the tree still builds (the clash table's tree is
# served below, after its own second run).
fingerprints() { (cd "$WORK/trees/$1" && find . -path ./target -prune -o -type f -print0 | sort -z | xargs -0 sha256sum); }
# regenerate_keeps PROJECT TREE [FLAGS...]
regenerate_keeps() {
    local before
    before=$(fingerprints "$2")
    generate_tree "$WORK/$1" "$2" "${@:3}"
    [ "$(fingerprints "$2")" = "$before" ] || {
        diff <(echo "$before") <(fingerprints "$2") >&2
        return 1
    }
}
check "a second zarn generate keeps the scaffold's wiring" regenerate_keeps scaffold scaffold
check "mvn -o compile scaffold, regenerated" compile scaffold

rm "$WORK/trees/clashes/com/example/WidgetsServiceImpl.java"
cp "$HERE/clashes/EchoServices.java" "$WORK/trees/clashes/com/example/"
check "a second zarn generate keeps the clash table's services" regenerate_keeps clashes clashes --input app.zarn
if check "the clash table's tree serves" serve clashes; then
    check "the clash table's wire names, both ways" wire_names
fi
stop_server

# Nothing but the sources: no compiled class may come from outside the tree.
check "every model, service and controller compiled" test \
    "$(find "$WORK/trees/scaffold/target/classes" -name '*.class' | wc -l)" -ge 14

if [ -f "$REPO/tests/conformance/run.sh" ]; then
    step "conformance scenario"
    check "conformance java" timeout 900 bash "$REPO/tests/conformance/run.sh" "$ZARN" java
else
    echo "skipped: conformance runner not present"
fi

[ $LIB_FAILED -eq 0 ] && step "java toolchain: all passed"
finish
