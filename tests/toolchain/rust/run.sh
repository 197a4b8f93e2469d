#!/usr/bin/env bash
# Checks the Rust backend's output with cargo and the pinned crates of
# Cargo.lock (axum 0.7, tokio 1, serde 1, async-trait 0.1).
#
#   bash run.sh PATH-TO-ZARN
#
# Generates the `zarn init` scaffold, the rich, hostile, rust-example,
# rust-edge and clashes fixtures, a contract without modules (nor OpenAPI route), the
# scaffold after an incremental run and the project `zarn import openapi`
# makes of Discord's API description (242 operations); runs `cargo check
# --locked` on each with the Cargo.lock it ships (this folder's; no warnings
# allowed), with the src/bin/app.rs its README shows
# and builds every router once (axum rejects bad routes only when they are
# added); decodes query strings as the client writes them and answers service
# failures (wire_check.rs); sends and receives the clash table's wire names
# (clash_check.rs);
# follows the README's wiring on the conformance contract, generates again
# and checks that the user's files are kept and the tree builds and serves;
# builds the scaffold's server; then runs the conformance scenario
# with the stub services of tests/conformance/stacks/rust.
#
# Crates and build products live outside the clone, under
# rust/ in the toolchain cache (see ../lib.sh; CARGO_HOME, one shared
# CARGO_TARGET_DIR): the first run downloads and builds the dependencies
# (a few minutes on two cores), later runs take seconds.
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh" rust "$@"
need cargo rustc timeout xz cmp curl python3 setsid

rust_version="$(rustc --version | awk '{print $2}')"
if ! printf '1.85.0\n%s\n' "${rust_version%%-*}" | sort -V -C; then
    echo "toolchain_rust: Rust 1.85 or newer is needed, found $rust_version" >&2
    exit 1
fi

RUST_CACHE="$CACHE/rust"
export CARGO_HOME="$RUST_CACHE/cargo-home"
export CARGO_TARGET_DIR="$RUST_CACHE/target"
export CARGO_TERM_COLOR=never
JOBS="${ZARN_CARGO_JOBS:-2}"
mkdir -p "$CARGO_HOME" "$CARGO_TARGET_DIR"
echo "== $(cargo --version), crates in $RUST_CACHE"

generate_crate() {  # case, flags...
    local dir="$WORK/$1"
    shift
    (cd "$dir/zarn" && timeout 120 "$ZARN" generate --backend rust --frontend none --out ../generated "$@" >/dev/null)
}

# touch_tree DIR: every tree is the same package (zarn-generated 0.1.0) to
# cargo, and a package's build products in the shared target folder do not
# depend on where it lies; cargo tells one tree from the last only by its
# files being newer than what it built last.
touch_tree() {
    find "$1/src" "$1/Cargo.toml" -type f -exec touch {} +
}

# cargo_check CASE: the generated package ships this folder's Cargo.lock as
# it is, and type-checks with it, without a single warning.
cargo_check() {
    local dir="$WORK/$1/generated"
    cmp "$HERE/Cargo.lock" "$dir/Cargo.lock"
    touch_tree "$dir"
    (cd "$dir" && timeout 900 cargo check --locked --all-targets -j "$JOBS" --message-format short) >"$dir/check.log" 2>&1 || {
        cat "$dir/check.log"
        return 1
    }
    # Short messages read "src/x.rs:1:5: warning: ...".
    if grep -E '(^|: )warning' "$dir/check.log"; then
        return 1
    fi
}

# router_builds CASE: builds every route of the generated router with the
# NotImplemented services, without serving: axum panics on a path it cannot
# route when the route is added. The program is the generated main.rs,
# reading the modules from the library and stopping before it binds.
router_builds() {
    local dir="$WORK/$1/generated"
    mkdir -p "$dir/src/bin"
    sed -E -e 's/^mod ([a-z0-9_]+);$/use zarn_generated::\1;/' \
        -e '/TcpListener|axum::serve|println!/d' "$dir/src/main.rs" >"$dir/src/bin/routes.rs"
    touch_tree "$dir"
    (cd "$dir" && timeout 900 cargo run --locked -q -j "$JOBS" --bin routes)
}

new_case scaffold
new_case rich rich
new_case hostile hostile
new_case example rust-example
new_case edge rust-edge
new_case clashes clashes
mkdir -p "$WORK/no_modules/zarn"
cat >"$WORK/no_modules/zarn/app.zarn" <<'EOF'
enum Level {
  low
  high
}

model Reading {
  level: Level @default(low)
  takenAt: datetime
  values?: Map<string, float>
}
EOF
# Without the OpenAPI route too: the router then imports nothing it serves
# the document with.
printf '{ "input": "app.zarn", "openapi": { "serve": false } }\n' >"$WORK/no_modules/zarn/zarn.config.json"

for c in scaffold rich hostile example edge clashes no_modules; do
    check "generate $c" generate_crate "$c"
done

# The scaffold again, incrementally after one module changed: the routers of
# the untouched modules stay in place and the crate still builds.
new_case incremental
check "generate incremental (full run)" generate_crate incremental
touch "$WORK/incremental/zarn/modules/users.zarn"
check "generate incremental (one module)" generate_crate incremental --incremental

# A real-world API through the importer: the project it writes (warnings
# about what the contract cannot say are expected) generates as it is, with
# the out folder its zarn.config.json names, into the same layout as the
# cases above.
import_discord() {
    local dir="$WORK/discord"
    mkdir -p "$dir"
    xz -dc "$FIXTURES/openapi-import/discord.json.xz" >"$dir/discord.json"
    (cd "$dir" && timeout 60 "$ZARN" import openapi discord.json -o zarn) || return 1
    (cd "$dir/zarn" && timeout 120 "$ZARN" generate --backend rust --frontend typescript >/dev/null) || return 1
    [ -f "$dir/generated/Cargo.toml" ]
}
check "import and generate discord" import_discord

# readme_app CASE: the binary the tree's README shows (its Rust block, a
# whole src/bin/app.rs), type-checked with the tree by cargo_check.
readme_app() {
    local dir="$WORK/$1/generated"
    mkdir -p "$dir/src/bin"
    awk '/^```rust$/ { on = 1; next } /^```$/ { on = 0 } on' "$dir/README.md" >"$dir/src/bin/app.rs"
    grep -q '^async fn main() {' "$dir/src/bin/app.rs"
}

# An incremental run rewrites the README from the modules it regenerated
# only, so its Services lacks the others: that tree is checked without it.
for c in scaffold rich hostile example edge clashes no_modules incremental discord; do
    [ "$c" = incremental ] || check "README's src/bin/app.rs of $c" readme_app "$c"
    check "cargo check $c" cargo_check "$c"
done
# The trees whose paths give axum something to reject (the others hold the
# same kinds of routes); Discord's are many, with several parameters each.
for c in scaffold rich hostile edge clashes discord; do
    check "routes of $c" router_builds "$c"
done
# check_bin CASE NAME: runs this folder's NAME.rs as a binary of the case's
# generated package.
check_bin() {
    local dir="$WORK/$1/generated"
    mkdir -p "$dir/src/bin"
    cp "$HERE/$2.rs" "$dir/src/bin/$2.rs"
    touch_tree "$dir"
    (cd "$dir" && timeout 900 cargo run --locked -q -j "$JOBS" --bin "$2")
}
check "query strings as the client writes them, service failures (edge)" check_bin edge wire_check
check "wire names of the clash table, both ways (clashes)" check_bin clashes clash_check
# The README's steps as a user follows them, on the conformance contract:
# the binary it shows as src/bin/app.rs and a service implementation of the
# user's own (the conformance stubs, wired the same way) beside it, built
# with --locked; then `zarn generate` again. The user's files are left as
# they were, and the tree still builds and serves.
WIRED="$WORK/wired"
wired_first() {
    mkdir -p "$WIRED"
    cp -R "$REPO/tests/conformance/contract" "$WIRED/zarn"
    chmod -R u+w "$WIRED/zarn"
    generate_crate wired || return 1
    local dir="$WIRED/generated"
    readme_app wired || return 1
    cp "$REPO/tests/conformance/stacks/rust/conformance.rs" "$dir/src/bin/conformance.rs"
    cp -R "$dir/src/bin" "$WIRED/bin.before"
    touch_tree "$dir"
    (cd "$dir" && timeout 900 cargo build --locked -q -j "$JOBS" --bin app --bin conformance)
}
wired_again() {
    local dir="$WIRED/generated"
    generate_crate wired || return 1
    diff -r "$WIRED/bin.before" "$dir/src/bin" || return 1
    cmp "$HERE/Cargo.lock" "$dir/Cargo.lock" || return 1
    touch_tree "$dir"
    (cd "$dir" && timeout 900 cargo build --locked -q -j "$JOBS" --bin app --bin conformance) || return 1
    serves "$CARGO_TARGET_DIR/debug/conformance"
}
# serves SERVER: the server, started on a free port, answers a request the
# stub services serve.
serves() {
    local port pid status=1
    port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
    setsid "$1" "$port" >"$WORK/wired-server.log" 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do
        if curl -fsS "http://127.0.0.1:$port/openapi.json" -o "$WORK/wired-openapi.json" 2>/dev/null; then
            status=0
            break
        fi
        sleep 0.1
    done
    kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ "$status" -eq 0 ] && cmp "$WIRED/generated/src/openapi.json" "$WORK/wired-openapi.json"
}
check "README's wiring of the conformance contract builds (--locked)" wired_first
check "generate again: the user's src/bin is kept, the tree builds and serves" wired_again
build_server() {
    local dir="$WORK/scaffold/generated"
    touch_tree "$dir"
    (cd "$dir" && timeout 900 cargo build --locked -q -j "$JOBS" --bin server)
}
check "cargo build scaffold server" build_server

finish || exit 1

if [ -f "$REPO/tests/conformance/run.sh" ]; then
    bash "$REPO/tests/conformance/run.sh" "$ZARN" rust
else
    echo "skipped: conformance runner not present"
fi
