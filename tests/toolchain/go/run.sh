#!/usr/bin/env bash
# Checks the Go server scaffold zarn generates with the real Go toolchain.
#
#   bash run.sh PATH-TO-ZARN
#
# Generates the Go tree for the `zarn init` scaffold, the shared rich,
# hostile and clashes fixtures, the Go example and edge contracts, a
# contract with no modules, Discord's API description imported by `zarn
# import openapi`, and the scaffold again after an incremental run, then runs
# `go build ./...` and `go vet ./...` on each, builds each router as the
# server does at start-up, and builds the main.go its README shows; serves
# the edge and clashes trees with stubs; follows the README's wiring (main.go
# edited in place), generates again and serves it; checks that the rich
# tree's middleware hooks cannot be left out, and that the OpenAPI document
# is answered where the configuration puts it (or nowhere). Ends with the
# conformance scenario (the generated server with the stubs of
# tests/conformance/stacks/go, driven by the generated TypeScript client).
#
# The pinned modules (pins/go.mod, pins/go.sum: chi) and Go's build cache
# live under go/ in the toolchain cache (see ../lib.sh),
# shared with the conformance stack. Only the pinned modules are downloaded;
# the builds themselves run with the proxy off.
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh" go "$@"
# The machines ship Go; where one does not, Debian's golang-go is installed.
command -v go >/dev/null || apt_install golang-go
echo "== $(go version)"

export GOMODCACHE=$CACHE/go/mod GOCACHE=$CACHE/go/build
export GOFLAGS=-modcacherw GOTOOLCHAIN=local GOWORK=off GO111MODULE=on
mkdir -p "$CACHE/go"

# The pinned modules, downloaded once per pin set.
key=$(sha256sum "$HERE/pins/go.mod" "$HERE/pins/go.sum" | sha256sum | cut -c1-16)
if [ ! -f "$CACHE/go/.pins-$key" ]; then
    echo "== downloading the pinned modules into $GOMODCACHE"
    (cd "$HERE/pins" && timeout 600 go mod download -x all >/dev/null 2>&1) || fail "go mod download of pins/ failed"
    touch "$CACHE/go/.pins-$key"
fi
# From here on nothing is fetched: a tree that needs more than the pins fails.
export GOPROXY=off GOFLAGS="-modcacherw -mod=readonly"

# generate_tree PROJECT TREE [FLAGS...]: runs zarn in PROJECT/zarn, writing
# $WORK/trees/TREE.
generate_tree() {
    local project=$1 tree=$2
    shift 2
    local rel
    rel=$(realpath -m --relative-to="$project/zarn" "$WORK/trees/$tree")
    (cd "$project/zarn" && timeout 120 "$ZARN" generate --backend=go --frontend=none --out "$rel" "$@")
}

build_and_vet() { # tree
    (cd "$WORK/trees/$1" && timeout 600 go build ./... && timeout 600 go vet ./...)
}

# routes_register TREE: builds the router of every module, as the server does
# at start-up (chi panics there on a pattern it refuses), in place of main.go.
# A tree whose actions name middleware is built with the hooks of its
# README's main.go (renamed readmeMain), and must refuse to start without.
routes_register() {
    (cd "$WORK/trees/$1" && rm -f main.go zz_readme.go &&
        if [ -f internal/middleware/hooks.go ]; then
            awk '/^```go$/ { on = 1; next } /^```$/ { on = 0 } on' README.md |
                sed 's/^func main() {$/func readmeMain() {/' >zz_readme.go &&
                printf '%s\n' 'package main' '' 'func main() {' \
                    '	if _, err := NewRouter(&Services{}, nil); err == nil {' \
                    '		panic("NewRouter built the routes without the middleware hooks")' '	}' \
                    '	if _, err := NewRouter(&Services{}, myHooks{}); err != nil {' '		panic(err)' '	}' \
                    '	_ = readmeMain' '}' >zz_register.go
        else
            printf 'package main\n\nfunc main() { _ = NewServer("", NewRouter(&Services{})) }\n' >zz_register.go
        fi &&
        timeout 600 go run .)
}

# The runtime support the backend copies into every tree is Go of its own.
check "the backend's runtime files parse as Go" gofmt -e -l "$REPO"/src/backends/go/runtime/*.go
mkdir -p "$WORK/trees"
check "zarn init scaffold generates" bash -c "mkdir -p '$WORK/scaffold' && cd '$WORK/scaffold' && timeout 60 '$ZARN' init >/dev/null"
check "generate scaffold" generate_tree "$WORK/scaffold" scaffold
for fixture in rich hostile go-example go-edge clashes; do
    cp -R "$REPO/tests/fixtures/$fixture" "$WORK/$fixture"
    check "generate $fixture" generate_tree "$WORK/$fixture" "$fixture"
done
mkdir -p "$WORK/empty/zarn"
printf 'model Note {\n  text: string\n}\n' >"$WORK/empty/zarn/app.zarn"
printf '{ "input": "app.zarn", "backend": "go", "frontend": "none", "out": "../out" }\n' >"$WORK/empty/zarn/zarn.config.json"
check "generate a contract with no modules" generate_tree "$WORK/empty" empty

# A large real-world API (Discord's published description) imported by
# `zarn import openapi` (its warnings are expected), then generated as the
# imported project's zarn.config.json says (out ../generated) with the
# TypeScript client beside the server; the Go tree is then checked like the
# others.
import_discord() {
    local project="$WORK/discord"
    rm -rf "$project" && mkdir -p "$project" &&
        xz -dc "$REPO/tests/fixtures/openapi-import/discord.json.xz" >"$project/discord.json" &&
        (cd "$project" && timeout 120 "$ZARN" import openapi discord.json -o zarn) &&
        (cd "$project/zarn" && timeout 120 "$ZARN" generate --backend go --frontend typescript) &&
        [ -f "$project/generated/go.mod" ] && [ -f "$project/generated/client/api.ts" ] &&
        mv "$project/generated" "$WORK/trees/discord"
}
check "import the Discord description and generate it" import_discord

# The scaffold again, then an incremental run after one module file changed:
# the whole-program files are rewritten from the full contract, the other
# modules' files stay, and the tree must still build.
cp -R "$WORK/scaffold" "$WORK/incremental"
check "generate scaffold for the incremental run" generate_tree "$WORK/incremental" incremental
incremental_run() {
    local mod
    mod=$(grep -rl --include='*.zarn' '^module ' "$WORK/incremental/zarn" | sort | head -n 1)
    [ -n "$mod" ] || return 1
    sleep 0.01
    touch "$mod"
    generate_tree "$WORK/incremental" incremental --incremental | tee /dev/stderr | grep -q Regenerated
}
check "incremental run after touching one module" incremental_run

# readme_main TREE: the main.go of the tree's README (the Go block of its
# wiring section, a whole file) builds in place of the generated one.
readme_main() {
    local copy="$WORK/readme-$1"
    rm -rf "$copy" && cp -R "$WORK/trees/$1" "$copy" && rm -f "$copy/zz_register.go" &&
        awk '/^```go$/ { on = 1; next } /^```$/ { on = 0 } on' "$copy/README.md" >"$copy/main.go" &&
        grep -q '^func main() {' "$copy/main.go" &&
        (cd "$copy" && timeout 600 go build ./... && timeout 600 go vet ./...)
}

for tree in scaffold rich hostile go-example go-edge clashes empty incremental discord; do
    [ -f "$WORK/trees/$tree/go.mod" ] || continue
    check "$tree: go.sum is the pinned one" cmp "$WORK/trees/$tree/go.sum" "$HERE/pins/go.sum"
    check "$tree: go build and go vet" build_and_vet "$tree"
    check "$tree: the README's main.go builds" readme_main "$tree"
    check "$tree: the router registers every route" routes_register "$tree"
done

# The edge tree served in memory (edge_check.go in place of main.go): path
# parameters, query input, outputs and failures that only it exercises.
edge_serve() {
    (cd "$WORK/trees/go-edge" && rm -f main.go zz_register.go zz_readme.go && cp "$HERE/edge_check.go" . && timeout 600 go run .)
}
check "go-edge: served with stubs" edge_serve

# The clashes tree served in memory (clash_check.go in place of main.go):
# names that meet in Go keep their wire names both ways.
clash_serve() {
    (cd "$WORK/trees/clashes" && rm -f main.go zz_register.go zz_readme.go && cp "$HERE/clash_check.go" . &&
        printf 'package main\n\nimport "net/http"\n\nfunc handler(s *Services) http.Handler { return NewRouter(s) }\n' \
            >zz_handler.go && timeout 600 go run .)
}
check "clashes: wire names kept through names that meet in Go" clash_serve

# The wiring a user writes as the README says (main.go edited in place, a
# file of their own beside it) survives a second `zarn generate`: both stay
# byte for byte, and the tree still builds and serves, the contract's routes
# and the user's own.
http_status() { # port path: the status of GET path
    local line
    exec 3<>"/dev/tcp/127.0.0.1/$1" || return 1
    printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$2" >&3
    IFS= read -r line <&3
    exec 3<&-
    line=${line#HTTP/1.? }
    printf '%s\n' "${line%% *}"
}
wiring_survives() {
    local project="$WORK/wiring" tree="$WORK/trees/wiring" kept="$WORK/wiring-kept"
    rm -rf "$project" "$tree" "$kept" && mkdir -p "$kept" && cp -R "$REPO/tests/fixtures/go-example" "$project" &&
        generate_tree "$project" wiring &&
        awk '/^```go$/ { on = 1; next } /^```$/ { on = 0 } on' "$tree/README.md" >"$tree/main.go" &&
        printf 'package main\n\n// version is a file of the user beside main.go.\nconst version = "1"\n' >"$tree/version.go" &&
        cp "$tree/main.go" "$tree/version.go" "$kept/" &&
        generate_tree "$project" wiring &&
        cmp "$tree/main.go" "$kept/main.go" && cmp "$tree/version.go" "$kept/version.go" &&
        (cd "$tree" && timeout 600 go vet ./... && timeout 600 go build -o "$WORK/wiring-server" .) || return 1
    local port=$((20000 + RANDOM % 40000)) pid rc=1 health= users=
    ADDR="127.0.0.1:$port" "$WORK/wiring-server" >"$WORK/wiring.log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        health=$(http_status "$port" /healthz) && users=$(http_status "$port" /users/)
        echo "GET /healthz: $health, GET /users/: $users"
        [ "$health" = 204 ] && [ "$users" = 501 ] && rc=0
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    cat "$WORK/wiring.log"
    return $rc
}
check "go-example: the README's wiring survives a second generate and serves" wiring_survives

# Where the OpenAPI document is answered (openapi_check.go in place of
# main.go): go-example as it is, with the document moved, and with it
# turned off (then no openapi.json is written and the tree still builds).
openapi_variant() { # tree serve-value
    local project="$WORK/$1"
    rm -rf "$project" && cp -R "$REPO/tests/fixtures/go-example" "$project" &&
        printf '{ "input": "app.zarn", "backend": "go", "frontend": "none", "out": "../out", "openapi": {"serve": %s} }\n' \
            "$2" >"$project/zarn/zarn.config.json" &&
        generate_tree "$project" "$1"
}
openapi_served() { # project tree path
    (cd "$WORK/$1/zarn" && timeout 60 "$ZARN" openapi -o "$WORK/$2.openapi.json" >/dev/null) &&
        if [ -z "$3" ]; then [ ! -e "$WORK/trees/$2/internal/routes/openapi.json" ]; fi &&
        (cd "$WORK/trees/$2" && rm -f main.go zz_register.go zz_readme.go && cp "$HERE/openapi_check.go" . &&
            ZARN_DOC_PATH=$3 ZARN_DOC_FILE="$WORK/$2.openapi.json" timeout 600 go run .)
}
check "generate go-example with the OpenAPI document moved" openapi_variant openapi-moved '"/docs/v1/api.json"'
check "generate go-example with the OpenAPI document off" openapi_variant openapi-off false
for tree in openapi-moved openapi-off; do
    check "$tree: go build and go vet" build_and_vet "$tree"
done
check "go-example: serves its OpenAPI document" openapi_served go-example go-example /openapi.json
check "openapi-moved: serves its OpenAPI document where configured" openapi_served openapi-moved openapi-moved /docs/v1/api.json
check "openapi-off: serves no OpenAPI document" openapi_served openapi-off openapi-off ""

# The rich tree's middleware cannot be left out (hooks_check.go).
hooks_refused() {
    (cd "$WORK/trees/rich" && rm -f main.go zz_register.go zz_readme.go && cp "$HERE/hooks_check.go" . && timeout 600 go run .)
}
check "rich: NewRouter refuses missing middleware hooks" hooks_refused

# The conformance scenario, once its runner is present.
if [ -f "$REPO/tests/conformance/run.sh" ]; then
    export GOPROXY=off
    check "conformance scenario" env ZARN_CONFORMANCE_CLIENTS=go bash "$REPO/tests/conformance/run.sh" "$ZARN" go
    sed -n '/passed, .* failed$/p' "$WORK/.last.log" | tail -n 1 | sed 's/^/      conformance: /'
else
    echo "skipped: conformance runner not present"
fi

finish
