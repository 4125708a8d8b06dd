#!/usr/bin/env bash
# Builds the Debian packages in a Release tree (build-package/):
#   correcao-receitas_<version>-1_<arch>.deb      the programs
#   correcao-receitas-dev_<version>-1_<arch>.deb  the library for conversion programs
# Install on a Debian 12 machine with: apt-get install ./build-package/correcao-receitas_*.deb
# Only the packaged targets are built: the install step does not ask for the whole tree
# (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY), so tools, examples and benchmarks stay unbuilt.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "${launcher[@]}"
CCACHE_BASEDIR=$PWD cmake --build "$build" -j 2 --target CorrecaoReceitas corrigir-receitas receitas
(cd "$build" && cpack -G DEB)
ls -1 "$build"/*.deb
