#!/bin/bash
# Instruction counts (callgrind) of the run and of its floor, each on a fresh copy of one store.
#   bench/count-instructions.sh BUILD_DIR OUT_DIR [STORE] [plain|restore|both|layouts]
# BUILD_DIR: a Release tree with corrigir-receitas and floor_engine built; STORE: a folder made by
# `BUILD_DIR/bench/floor_bench --store STORE N` (default /tmp/floor-store). Prints each total.
# The delete floors are counted twice: as they are, and learning each delete's rows through the
# statement's info call (delete-info), as the run's statistics need.
# layouts: the run and its floors on the store's other index layouts (a unique index on the five
# key columns: delete floors; no index: one-pass floor).
set -u
build=$(realpath "$1"); out=$2; store=${3:-/tmp/floor-store}; pairs=${4:-both}
rm -rf "$out"; mkdir -p "$out"; out=$(realpath "$out")
export ISC_PASSWORD=masterkey XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data
count() {
    valgrind --tool=callgrind --callgrind-out-file="$out/$1.out" "${@:2}" >"$out/$1.log" 2>&1
    echo "$1 $(callgrind_annotate "$out/$1.out" | grep 'PROGRAM TOTALS')"
}
if [ "$pairs" = layouts ]; then
    cp "$store/BASE-UNICO.FB" "$out/u.fb"
    count run-unique "$build/batch/corrigir-receitas" --origem "$store/origem" --destino "$out/u.fb" --sem-restauracao &
    cp "$store/BASE-UNICO.FB" "$out/v.fb"
    count floor-unique "$build/bench/floor_engine" delete "$store/origem" "$out/v.fb"
    wait
    cp "$store/BASE-UNICO.FB" "$out/w.fb"
    count floor-unique-info "$build/bench/floor_engine" delete-info "$store/origem" "$out/w.fb"
    cp "$store/BASE-SEM-INDICE.FB" "$out/n.fb"
    count run-noindex "$build/batch/corrigir-receitas" --origem "$store/origem" --destino "$out/n.fb" --sem-restauracao &
    cp "$store/BASE-SEM-INDICE.FB" "$out/o.fb"
    count floor-onepass "$build/bench/floor_engine" onepass "$store/origem" "$out/o.fb"
    wait
    rm -f "$out"/*.fb
    exit 0
fi
if [ "$pairs" != restore ]; then
    cp "$store/BASE.FB" "$out/a.fb"
    count run "$build/batch/corrigir-receitas" --origem "$store/origem" --destino "$out/a.fb" --sem-restauracao &
    cp "$store/BASE.FB" "$out/b.fb"
    count floor "$build/bench/floor_engine" delete "$store/origem" "$out/b.fb"
    wait
    cp "$store/BASE.FB" "$out/e.fb"
    count floor-info "$build/bench/floor_engine" delete-info "$store/origem" "$out/e.fb"
fi
if [ "$pairs" != plain ]; then
    mkdir -p -m 700 "$out/floor-restore"
    cp "$store/BASE.FB" "$out/c.fb"
    count run-r "$build/batch/corrigir-receitas" --origem "$store/origem" --destino "$out/c.fb" &
    cp "$store/BASE.FB" "$out/d.fb"
    count floor-r "$build/bench/floor_engine" restore "$store/origem" "$out/d.fb" "$out/floor-restore"
    wait
fi
rm -f "$out"/*.fb
