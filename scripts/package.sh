#!/usr/bin/env bash
# Builds the Debian packages in a Release tree (build-package/):
#   correcao-receitas_<version>-1_<arch>.deb      the programs
#   correcao-receitas-dev_<version>-1_<arch>.deb  the library for conversion programs
# Install on a Debian 12 machine with: apt-get install ./correcao-receitas_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF \
  "${launcher[@]}"
CCACHE_BASEDIR=$PWD cmake --build "$build" -j 2
(cd "$build" && cpack -G DEB)
ls -1 "$build"/*.deb
