#!/usr/bin/env bash
# Builds the window program when needed, starts it on a virtual X screen and saves a picture of
# its window to docs/janela.png (or to the path given as the first argument).
#   BUILD_DIR   build folder (default: build-window)
#   START_DIR   working directory of the program, where its folder tree opens (default: the demo
#               source folder demo/origem that scripts/run-demo.sh writes, when it is there; else
#               the repository)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-window}"
output="$(realpath -m "${1:-$root/docs/janela.png}")"
start_dir="${START_DIR:-}"
if [[ -z "$start_dir" ]]; then
  start_dir="$root"
  [[ -d "$root/demo/origem" ]] && start_dir="$root/demo/origem"
fi

if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target CorrecaoReceitas -j2 >/dev/null
program="$build/app/CorrecaoReceitas"
mkdir -p "$(dirname "$output")"

# Runs inside the virtual screen: start, wait for the window to be mapped, shoot, stop.
shoot() {
  local program="$1" output="$2" title="Ferramenta de Correção de Receitas Oftalmológicas" id=""
  "$program" &
  local pid=$!
  for _ in $(seq 1 100); do
    id="$(xwininfo -root -tree 2>/dev/null | grep -F "\"$title\"" | awk '{print $1}' | head -n1 || true)"
    [[ -n "$id" ]] && break
    sleep 0.1
  done
  if [[ -z "$id" ]]; then
    kill "$pid" 2>/dev/null || true
    echo "the window did not appear" >&2
    return 1
  fi
  # Let the folder tree finish listing in the background and the window paint.
  sleep 2
  import -window "$id" "$output"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

cd "$start_dir"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
  bash -c "$(declare -f shoot); shoot \"\$0\" \"\$1\"" "$program" "$output"
echo "$output"
