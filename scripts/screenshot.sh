#!/usr/bin/env bash
# Builds the programs when needed, starts the window on a virtual X screen and saves the pictures
# the documentation shows, into docs/ (or into the folder given as the first argument):
#   janela.png           the window as it opens
#   guia-pronta.png      a store chosen: its source folder in the tree, its database opened
#   guia-resultado.png   the box at the end of the correction of that store
# The store is a demo store written by gerar-demo into GUIDE_DIR, with a home of its own there, so
# the pictures show neither this machine's settings nor its home; the folder is removed at the
# end. The window is driven as an operator would drive it, with xdotool: clicks and typed keys
# (real key presses: a key sent to a window with --window leaves Qt a key it never saw released,
# which later closes the run's box at once).
#   BUILD_DIR   build folder (default: build-window)
# With --windows first, the Windows build's window under wine instead (scripts/build-windows.sh;
# BUILD_DIR defaults to build-windows): janela-windows.png, the window as it opens on a store's
# folder, C:\lojas\loja12\origem, with the window's title as the picture's Title.
#   GUIDE_DIR   scratch folder of the store (default: /srv/correcao-guia, a store-like path with
#               few neighbours in the folder tree; /tmp/correcao-guia when /srv is not writable)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
title="Ferramenta de Correção de Receitas Oftalmológicas"

if [[ "${1:-}" == --windows ]]; then
  build="$(realpath -m "${BUILD_DIR:-$root/build-windows}")"
  output="$(realpath -m "${2:-$root/docs}")"
  package="$(ls -d "$build"/package/CorrecaoReceitas-*-windows-x64 2>/dev/null | head -n1 || true)"
  if [[ -z "$package" ]]; then
    bash "$root/scripts/build-windows.sh" "$build" >/dev/null
    package="$(ls -d "$build"/package/CorrecaoReceitas-*-windows-x64 | head -n1)"
  fi
  wine=(bash "$root/tests/windows/wine.sh" "$build")
  # The prefix first (made by its first use), then the store on its drive C:.
  "${wine[@]}" cmd /c exit
  store="$build/wine/prefix/drive_c/lojas/loja12"
  mkdir -p "$store/origem" "$output"
  drive_windows() {
    local window name
    # A windowed program started while an earlier wine session ends never shows its window.
    "$1" -w 2>/dev/null || true
    "${@:2}" &
    local pid=$!
    trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true' RETURN
    window="$(timeout 120 xdotool search --sync --onlyvisible --name "^$title\$" | head -n1)"
    [[ -n "$window" ]] || { echo "the window did not appear" >&2; return 1; }
    # Let the folder tree finish listing and the window paint.
    sleep 3
    name="$(xdotool getwindowname "$window")"
    import -window "$window" "$output/janela-windows.png"
    convert "$output/janela-windows.png" -set Title "$name" "$output/janela-windows.png"
  }
  wineserver=$(command -v wineserver64 || echo /usr/lib/wine/wineserver64)
  cd "$store/origem"
  env LANG=C.UTF-8 LC_ALL=C.UTF-8 xvfb-run -a -s "-screen 0 1024x768x24" \
    bash -c "title='$title'; output='$output'; $(declare -f drive_windows); drive_windows \"\$@\"" \
    drive "$wineserver" "${wine[@]}" "$package/CorrecaoReceitas.exe"
  ls -1 "$output/janela-windows.png"
  exit 0
fi
build="${BUILD_DIR:-$root/build-window}"
output="$(realpath -m "${1:-$root/docs}")"
scratch="${GUIDE_DIR:-}"
if [[ -z "$scratch" ]]; then
  scratch=/srv/correcao-guia
  [[ -w /srv ]] || scratch=/tmp/correcao-guia
fi

if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target CorrecaoReceitas gerar-demo -j2 >/dev/null
mkdir -p "$output"

rm -rf "$scratch"
trap 'rm -rf "$scratch"' EXIT
store="$scratch/loja12"
home="$scratch/tecnico"
mkdir -p "$home/.config/Otica" "$home/runtime"
chmod 0700 "$home/runtime"
"$build/tools/gerar-demo" --pasta "$store/origem" --destino "$store/LOJA.FB" --receitas 2000 --orfas 25 \
  >/dev/null
# "Abrir" starts in the folder of the database opened last.
printf '[destino]\nultima_pasta=%s\n' "$store" >"$home/.config/Otica/CorrecaoReceitas.conf"

# Runs inside the virtual screen. Positions are the window's own (its layout is fixed).
drive() {
  local program="$1" output="$2" title="$3"
  local window="" box=""
  "$program" &
  local pid=$!
  trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true' RETURN
  window="$(xdotool search --sync --onlyvisible --name "^$title\$" | head -n1)"
  # Let the folder tree finish listing in the background and the window paint.
  sleep 2
  import -window "$window" "$output/janela.png"

  # "Abrir": the dialog opens in the store's folder; type the file's name and confirm.
  xdotool mousemove --window "$window" 577 247 click 1
  local dialog=""
  for _ in $(seq 1 100); do
    dialog="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -vx "$window" | head -n1 || true)"
    [[ -n "$dialog" ]] && break
    sleep 0.1
  done
  [[ -n "$dialog" ]] || { echo "the open dialog did not appear" >&2; return 1; }
  sleep 1
  xdotool windowfocus --sync "$dialog"
  xdotool type --delay 50 "LOJA.FB"
  xdotool key Return
  for _ in $(seq 1 100); do
    xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -qvx "$window" || break
    sleep 0.1
  done
  sleep 1
  import -window "$window" "$output/guia-pronta.png"

  # "Corrigir", then the box at the end of the run.
  xdotool mousemove --window "$window" 489 314 click 1
  for _ in $(seq 1 600); do
    box="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -vx "$window" | head -n1 || true)"
    [[ -n "$box" ]] && break
    sleep 0.1
  done
  [[ -n "$box" ]] || { echo "the run's box did not appear" >&2; return 1; }
  sleep 1
  import -window "$box" "$output/guia-resultado.png"
  xdotool windowfocus --sync "$box"
  xdotool key Return
}

cd "$store/origem"
env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/runtime" \
  LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24" \
  bash -c "$(declare -f drive); drive \"\$0\" \"\$1\" \"\$2\"" "$build/app/CorrecaoReceitas" "$output" "$title"
ls -1 "$output"/janela.png "$output"/guia-pronta.png "$output"/guia-resultado.png
