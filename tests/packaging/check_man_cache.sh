#!/usr/bin/env bash
# Reads the installed manual pages through man as readers at a store would, with man's cache of
# formatted pages switched on (a scratch copy of the pages and a cache of their own): first under
# LANG=C, then under pt_BR.UTF-8. The Portuguese reader must get the page a fresh cache gives
# it, accents and all, whoever read it first. Also no line of a page wider than 80 columns.
# Usage: check_man_cache.sh MAN_DIR SCRATCH_DIR   (MAN_DIR: the installed share/man)
set -euo pipefail
mandir=$1 scratch=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch/home" "$scratch/locale"
# cp -a keeps the pages' times: man trusts a cached page whose time is its source's.
cp -a "$mandir" "$scratch/man"
# The machine need not have generated pt_BR; a locale of the test's own does.
localedef -i pt_BR -f UTF-8 "$scratch/locale/pt_BR.UTF-8" 2>/dev/null \
  || [ -e "$scratch/locale/pt_BR.UTF-8/LC_CTYPE" ] || fail "localedef pt_BR.UTF-8"
printf 'MANDATORY_MANPATH %s\nMANDB_MAP %s %s\nSECTION 1\n' \
  "$scratch/man" "$scratch/man" "$scratch/cache" >"$scratch/man.conf"

# Shows a page as a reader on an 80-column terminal does: man formats, and caches, only when its
# output is a terminal, so it runs under script(1). Prints the page as plain text: no carriage
# returns, no overstrikes.
read_page() {
  local locale=$1 page=$2
  env -i PATH=/usr/bin:/bin HOME="$scratch/home" LANG="$locale" LC_ALL="$locale" \
    LOCPATH="$scratch/locale" MANPATH="$scratch/man" MANWIDTH=80 MANPAGER=cat \
    script -qec "man -C '$scratch/man.conf' $page" /dev/null | tr -d '\r' | sed 's/.\x08//g'
}
fresh_cache() {
  rm -rf "$scratch/cache"
  mkdir -p "$scratch/cache/cat1" "$scratch/cache/pt_BR/cat1"
}

for page in corrigir-receitas CorrecaoReceitas; do
  fresh_cache
  alone=$(read_page pt_BR.UTF-8 $page)
  grep -q 'oftalmológicas' <<<"$alone" || fail "$page under pt_BR: $alone"
  wide=$(LC_ALL=C.UTF-8 grep -E '^.{81}' <<<"$alone" || true)
  [ -z "$wide" ] || fail "$page has lines wider than 80 columns:"$'\n'"$wide"

  fresh_cache
  read_page C $page >/dev/null
  find "$scratch/cache" -type f | grep -q . || fail "$page: man cached nothing, the check proves nothing"
  after_c=$(read_page pt_BR.UTF-8 $page)
  [ "$after_c" = "$alone" ] || fail "$page under pt_BR after a reader under C:"$'\n'"$(diff <(echo "$alone") <(echo "$after_c"))"
done
echo "manual pages read alike under pt_BR whoever read them first"
