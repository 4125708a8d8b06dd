#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, each once: a test that fails
# fails the run (the tests that kill or signal a run hold it first, they do not race it).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" = 0 ]; then bash scripts/install-deps.sh; else sudo bash scripts/install-deps.sh; fi
export LANG=C.UTF-8 LC_ALL=C.UTF-8
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j 2
ctest --test-dir build -j 2 --output-on-failure --timeout 300
