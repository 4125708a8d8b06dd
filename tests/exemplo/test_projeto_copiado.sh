#!/usr/bin/env bash
# Builds the example as a conversion team would after copying the folder out of the
# repository: against a scratch install of the library, then runs its --help. Every source file
# the folder carries must be compiled: a file the copy leaves unbuilt misleads whoever adapts it.
# Usage: test_projeto_copiado.sh BUILD_DIR SCRATCH_DIR EXAMPLE_SOURCE_DIR
set -euo pipefail
build=$1 scratch=$2 source=$3

rm -rf "$scratch"
mkdir -p "$scratch"
# A home of the test's own (tests/home/scratch_home.sh).
. "$(dirname "$0")/../home/scratch_home.sh" "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" --component development >/dev/null
cp -r "$source" "$scratch/conversao-loja"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$scratch/conversao-loja" -B "$scratch/build" "${generator[@]}" "${launcher[@]}" \
  -DCMAKE_PREFIX_PATH="$scratch/prefix" -DCMAKE_BUILD_TYPE=Release >"$scratch/configure.log" 2>&1 \
  || { cat "$scratch/configure.log"; exit 1; }
cmake --build "$scratch/build" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; exit 1; }
for file in "$scratch"/conversao-loja/*.cpp; do
  find "$scratch/build" -name "$(basename "$file").o" | grep -q . \
    || { echo "FAIL: the copied folder carries $(basename "$file"), which its build leaves out" >&2; exit 1; }
done
"$scratch/build/conversao-produtos" --help | grep -q -- '--origem'
