#!/usr/bin/env bash
# The window under wine on a virtual X screen of its own: the in-process tests of the window
# (window_tests.exe), then the screenshot script's picture of the packaged program, checked for
# the window's size and title.
# Usage: tests/windows/window.sh WINDOWS_BUILD_FOLDER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath -m "$1")"
scratch="$build/wine/window"
rm -rf "$scratch"
mkdir -p "$scratch"

# Xvfb picks a free display number itself: other X servers on this machine are left alone.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$scratch/display")"
wineserver=$(command -v wineserver64 || echo /usr/lib/wine/wineserver64)
# A windowed program started while an earlier wine session ends never shows its window.
bash "$here/wine.sh" "$build" cmd /c exit
"$wineserver" -w 2>/dev/null || true
(cd "$scratch" && bash "$here/wine.sh" "$build" "$build/tests/windows/window_tests.exe")

BUILD_DIR="$build" bash "$here/../../scripts/screenshot.sh" --windows "$scratch" >/dev/null
size="$(identify -format '%wx%h' "$scratch/janela-windows.png")"
title="$(identify -format '%[Title]' "$scratch/janela-windows.png")"
expected="Ferramenta de Correção de Receitas Oftalmológicas"
if [ "$size" != 624x333 ] || [ "$title" != "$expected" ]; then
  echo "the screenshot shows a window of $size titled \"$title\"; expected 624x333, \"$expected\"" >&2
  exit 1
fi
echo "ok: $size, \"$title\""
