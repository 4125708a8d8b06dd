#!/usr/bin/env bash
# Builds the programs the README shows (the window, corrigir-receitas, the demo generator and the
# conversion example), writes a small demo store (dBase source folder and destination .FB) and
# runs the correction on it in embedded mode.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" = 0 ]; then bash scripts/install-deps.sh; else sudo bash scripts/install-deps.sh; fi
export LANG=C.UTF-8 LC_ALL=C.UTF-8
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j 2 --target CorrecaoReceitas corrigir-receitas gerar-demo conversao-produtos gerar-produtos
rm -rf demo
build/tools/gerar-demo --pasta demo/origem --destino demo/DESTINO.FB --receitas 2000 --orfas 25
build/batch/corrigir-receitas --origem demo/origem --destino demo/DESTINO.FB
echo
echo "A janela: build/app/CorrecaoReceitas (pasta demo/origem, \"Abrir\" demo/DESTINO.FB, \"Corrigir\")."
