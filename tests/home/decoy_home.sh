#!/usr/bin/env bash
# The home of whoever runs the suite, as a decoy. Every test runs with HOME and the XDG folders
# here (CMake sets them for all tests), and each test and each program a test starts is meant
# to take a scratch home of its own instead. One that reached this one would read a setting
# that keeps restore files one day in a folder of its own, remove the old restore files lying
# there and in the default folder, or leave files of its own: "check" compares the folder, byte
# for byte, with what "setup" recorded.
#   decoy_home.sh setup DIR GERAR_DEMO CORRIGIR_RECEITAS
#   decoy_home.sh check DIR
set -euo pipefail
action=${1:-} dir=${2:-}
[ -n "$action" ] && [ -n "$dir" ] || { echo "usage: $0 setup DIR GERAR_DEMO CORRIGIR_RECEITAS | check DIR" >&2; exit 2; }

# Names, kinds, modes, sizes, modification times and link targets of everything, then the
# contents of the files. Access times are left out: listing the folder here changes them.
describe() {
  cd "$dir"
  find . -printf '%p %y %m %s %T@ %l\n' | LC_ALL=C sort
  find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum
}

case "$action" in
setup)
  gerar_demo=${3:?GERAR_DEMO} batch=${4:?CORRIGIR_RECEITAS}
  rm -rf "$dir" "$dir.record"
  mkdir -p "$dir/runtime" "$dir/restauracao"
  chmod 700 "$dir/runtime"
  store=$(mktemp -d)
  trap 'rm -rf "$store"' EXIT
  # A real restore file, made by the program with the decoy as its home, before the decoy has
  # settings: it lands in the default folder.
  "$gerar_demo" --pasta "$store/origem" --destino "$store/LOJA.FB" --receitas 40 --orfas 25 >/dev/null
  env -i PATH="$PATH" LANG=C.UTF-8 HOME="$dir" ISC_PASSWORD= \
    "$batch" --origem "$store/origem" --destino "$store/LOJA.FB" >/dev/null </dev/null
  default_folder=$dir/.local/share/Otica/CorrecaoReceitas/restauracao
  made=$(find "$default_folder" -name '*.sql')
  [ "$(wc -l <<<"$made")" = 1 ] && [ -n "$made" ] || { echo "FAIL: no restore file made: $made" >&2; exit 1; }
  cp -p "$made" "$dir/restauracao/"
  mkdir -p "$dir/.config/Otica"
  printf '[restauracao]\ndias=1\npasta=%s/restauracao\n' "$dir" >"$dir/.config/Otica/CorrecaoReceitas.conf"
  find "$dir" -type f -exec touch -d '30 days ago' {} +
  describe >"$dir.record" ;;
check)
  [ -f "$dir.record" ] || { echo "FAIL: nothing recorded for $dir" >&2; exit 1; }
  diff -u "$dir.record" <(describe) || { echo "FAIL: a test changed the home it must not touch: $dir" >&2; exit 1; } ;;
*)
  echo "usage: $0 setup DIR GERAR_DEMO CORRIGIR_RECEITAS | check DIR" >&2; exit 2 ;;
esac
