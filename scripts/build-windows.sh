#!/usr/bin/env bash
# Cross-builds the programs for 64-bit Windows with mingw-w64 against Qt for Windows and writes
# CorrecaoReceitas-<version>-windows-x64.zip into the build folder: the two programs, the
# conversion example and everything Windows needs beside them, but not the Firebird client.
# Qt comes from ../shared/windows/ beside the repository, its archive checked against its
# .sha256; without the archive it is built from Debian's source by the script there (about 45
# minutes, as root).
# Usage: scripts/build-windows.sh [BUILD_FOLDER] [TARGET...]
#   BUILD_FOLDER  default build-windows
#   TARGET        what to build besides the programs (the suite adds library_tests, window_tests)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build-windows}")"
extra_targets=("${@:2}")
shared="$(realpath -m "$root/../shared/windows")"
archive_name=qt6.4.2-base-mingw64.tar.zst

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v zstd >/dev/null \
  || ! command -v zip >/dev/null || [ ! -f /usr/include/firebird/Interface.h ] \
  || [ ! -f /usr/share/qt6/translations/qtbase_pt_BR.qm ] || [ ! -x /usr/lib/qt6/libexec/moc ]; then
  as_root bash "$root/scripts/install-deps.sh"
fi

mkdir -p "$build"
# A home of its own, as for the other Windows build: a compiler cache named by CCACHE_DIR keeps
# its scratch files under XDG_RUNTIME_DIR, which must not be the caller's.
. "$root/tests/home/scratch_home.sh" "$build"
# Qt, extracted once per archive: the copy of its checksum beside it tells which one.
qt="$build/qt6-win"
archive="$shared/$archive_name"
if [ ! -f "$archive" ]; then
  [ -x "$shared/build-qt-mingw64.sh" ] || { echo "Qt for Windows: neither $archive nor its build script" >&2; exit 1; }
  [ -f "$build/qt-source/$archive_name" ] || as_root bash "$shared/build-qt-mingw64.sh" "$build/qt-source"
  archive="$build/qt-source/$archive_name"
  (cd "$build/qt-source" && sha256sum "$archive_name" >"$archive_name.sha256")
fi
checksum="$archive.sha256"
(cd "$(dirname "$archive")" && sha256sum --check --status "$checksum") \
  || { echo "$archive does not match $checksum" >&2; exit 1; }
if ! cmp -s "$checksum" "$qt/.sha256" 2>/dev/null; then
  rm -rf "$qt"
  tar --zstd -xf "$archive" -C "$build"
  cp "$checksum" "$qt/.sha256"
fi

# The compiler cache only when named, as for the other Windows build (scripts/test-windows.sh).
launcher=()
if command -v ccache >/dev/null && [ -n "${CCACHE_DIR:-}" ]; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Release without debug information: the package is for the stores, and the build is shorter.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DRECEITAS_QT_WINDOWS="$qt" \
  -DCMAKE_PREFIX_PATH="$qt" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j 2 --target CorrecaoReceitas corrigir-receitas conversao-produtos "${extra_targets[@]}"

# The package: one folder named after it, so that unpacking it leaves nothing loose.
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
name="CorrecaoReceitas-$version-windows-x64"
stage="$build/package"
rm -rf "$stage" "$build/$name.zip"
cmake --install "$build" --prefix "$stage/$name" >/dev/null
# Without symbols: the compiler's run-time alone shrinks from 24 MB to 2.
find "$stage/$name" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
(cd "$stage" && TZ=UTC zip -qrX "$build/$name.zip" "$name")
echo "$build/$name.zip"
