#!/usr/bin/env bash
# Installs the library's component of the build tree into a scratch prefix, then configures,
# builds and runs tests/consumer against it as an outside project would.
# Usage: test_consumer.sh BUILD_DIR SCRATCH_DIR CONSUMER_SOURCE_DIR
set -euo pipefail
build=$1 scratch=$2 source=$3

rm -rf "$scratch"
# A home of the test's own (tests/home/scratch_home.sh).
. "$(dirname "$0")/../home/scratch_home.sh" "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" --component development >/dev/null
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
headers=$scratch/prefix/include/correcao-receitas
[ -d "$headers" ] || { echo "FAIL: no headers installed" >&2; exit 1; }
! find "$headers" -type d -name detail | grep -q . || { echo "FAIL: detail/ installed" >&2; exit 1; }
(cd "$headers" && find . -name '*.h' | sort | sed 's|^\./\(.*\)$|#include "\1"|') >"$scratch/all_headers.cpp"
cmake -S "$source" -B "$scratch/build" "${generator[@]}" "${launcher[@]}" \
  -DCMAKE_PREFIX_PATH="$scratch/prefix" -DCMAKE_BUILD_TYPE=Release \
  -DRECEITAS_ALL_HEADERS_SOURCE="$scratch/all_headers.cpp" >"$scratch/configure.log" 2>&1 \
  || { cat "$scratch/configure.log"; exit 1; }
cmake --build "$scratch/build" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; exit 1; }
"$scratch/build/consumidor"
