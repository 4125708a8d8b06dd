#!/usr/bin/env bash
# Builds the Windows implementations of src/platform/ with mingw-w64 and runs their tests under
# wine, in a wine prefix of its own inside the build folder (made once: later runs reuse it).
# Usage: scripts/test-windows.sh [BUILD_FOLDER]   (default: build/windows)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build/windows}")"

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! { command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ]; }; then
  if [ "$(id -u)" = 0 ]; then bash "$root/scripts/install-deps.sh"; else sudo bash "$root/scripts/install-deps.sh"; fi
fi
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)

# A home of its own: wine writes menus, MIME types and desktop entries into the home it is
# given. The compiler cache is used only when named (CCACHE_DIR, as the suite passes it for a
# build that uses one): found through the home, it would be written there.
mkdir -p "$build"
. "$root/tests/home/scratch_home.sh" "$build"
launcher=()
if command -v ccache >/dev/null && [ -n "${CCACHE_DIR:-}" ]; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$root/tests/platform/windows" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" "${launcher[@]}" >/dev/null
cmake --build "$build" --target system_tests -j 2

export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko: the prefix is made without asking for them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# A display would only slow wine down; the tests open no window.
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot --init >/dev/null 2>&1
  # wineboot returns before the new prefix is complete; the first test run must not race it.
  "$(dirname "$wine")/wineserver64" -w 2>/dev/null || wineserver -w 2>/dev/null || true
fi
status=0
"$wine" "$build/tests/system_tests.exe" "${@:2}" || status=$?
"$(dirname "$wine")/wineserver64" -k 2>/dev/null || wineserver -k 2>/dev/null || true
exit "$status"
