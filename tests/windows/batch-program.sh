#!/usr/bin/env bash
# corrigir-receitas.exe under wine against the Linux program: the same standard output, standard
# error and exit status for --help, --version, a usage error, a missing source folder and a
# damaged table. The Windows program runs from the unpacked package (scripts/build-windows.sh),
# so a DLL missing from it fails here too. Where the two systems name things differently (the
# data folder and the settings in --help) the Linux names are put in before comparing.
# Usage: tests/windows/batch-program.sh LINUX_PROGRAM WINDOWS_BUILD_FOLDER
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
linux="$(realpath "$1")"
build="$(realpath -m "$2")"
windows="$(ls -d "$build"/package/CorrecaoReceitas-*-windows-x64 | head -n1)/corrigir-receitas.exe"
scratch="$build/wine/batch-program"
rm -rf "$scratch"
mkdir -p "$scratch/linux-home" "$scratch/origem-danificada"
. "$here/../home/scratch_home.sh" "$scratch/linux-home"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# A table whose header promises more records than the file holds.
printf '\x03\x7c\x0c\x11\xff\x00\x00\x00\x41\x00\x0b\x00' >"$scratch/origem-danificada/FTMOD01.DBF"
head -c 52 /dev/zero >>"$scratch/origem-danificada/FTMOD01.DBF"
cp "$scratch/origem-danificada/FTMOD01.DBF" "$scratch/origem-danificada/FTCLI01.DBF"

cd "$scratch"
failures=0
compare() {
  local name="$1"
  shift
  "$linux" "$@" >linux.out 2>linux.err
  local linux_status=$?
  (bash "$here/wine.sh" "$build" "$windows" "$@" >windows.out 2>windows.err)
  local windows_status=$?
  # Windows ends lines with CR LF on the console; the names it shows for its own folders differ.
  sed -i 's/\r$//; s/%LOCALAPPDATA%/~\/.local\/share/g' windows.out windows.err
  sed -i -E 's|HKEY_CURRENT_USER\\Software\\Otica\\CorrecaoReceitas|~/.config/Otica/CorrecaoReceitas.conf|g' windows.out windows.err
  if [ "$linux_status" != "$windows_status" ] || ! cmp -s linux.out windows.out || ! cmp -s linux.err windows.err; then
    echo "FAILED $name: status $linux_status on Linux, $windows_status on Windows" >&2
    diff linux.out windows.out >&2
    diff linux.err windows.err >&2
    failures=$((failures + 1))
  else
    echo "ok $name (status $linux_status)"
  fi
}
compare ajuda --help
compare versao --version
compare opcao-desconhecida --origem origem --depressa
compare origem-inexistente --origem origem-que-nao-existe --destino LOJA.FB
compare tabela-danificada --origem origem-danificada --destino LOJA.FB
exit $((failures > 0))
