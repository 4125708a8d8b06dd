#!/usr/bin/env bash
# Runs a Windows program under wine for the suite's wine tests and the screenshot script: a
# wine prefix and a home of their own inside the Windows build folder (made by the first run;
# the others wait for it), Qt's and the compiler's DLLs on the search path, wine's own
# messages off. The program's exit status is returned.
# Usage: tests/windows/wine.sh BUILD_FOLDER PROGRAM [ARGUMENT...]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath -m "$1")"
shift
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver64 || echo "$(dirname "$wine")/wineserver64")
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

mkdir -p "$build/wine"
. "$root/tests/home/scratch_home.sh" "$build/wine"
export WINEPREFIX="$build/wine/prefix" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko: the prefix is made without asking for them.
export WINEDLLOVERRIDES="mscoree,mshtml="
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    DISPLAY= WAYLAND_DISPLAY= "$wine" wineboot --init >/dev/null 2>&1
    # wineboot returns before the new prefix is complete.
    "$wineserver" -w
  fi
) 9>"$build/wine/prefix.lock"

"$wine" reg delete 'HKCU\Software\Otica' /f >/dev/null 2>&1 || true
# That session ends before the program starts: a window opened while one ends never appears.
"$wineserver" -w 2>/dev/null || true

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
runtime="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
export WINEPATH="$(windows_path "$build/qt6-win/bin");$(windows_path "$runtime");$(windows_path /usr/x86_64-w64-mingw32/lib)"
export QT_PLUGIN_PATH="$(windows_path "$build/qt6-win/plugins")"
exec "$wine" "$@"
