#!/usr/bin/env bash
# corrigir-receitas.exe under wine against the Linux program: the same standard output, standard
# error and exit status for --help, --version and a usage error. Where the two systems name
# things differently (the data folder and the settings in --help) the Linux names are put in
# before comparing, and the scratch folder's Windows name (Z:\...) is read as its Linux one. A
# correction looks at the source before it opens the destination, so a missing source folder or a
# damaged table is told as on Linux although wine has no Firebird client; a run on a good source
# ends at the destination, with the destination failure's status and the Portuguese text that
# says what to install.
# The Windows program runs from the unpacked package (scripts/build-windows.sh), so a DLL
# missing from it fails here too.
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
  # Windows ends lines with CR LF on the console. The names of the data folder and of the
  # settings differ in length, so the help wraps differently around them: the texts are compared
  # word by word.
  sed -i 's/\r$//' windows.out windows.err
  for f in linux.out linux.err windows.out windows.err; do
    tr -s ' \n' '\n\n' <"$f" >"$f.words"
  done
  sed -i -e '/^%LOCALAPPDATA%\\/ { s|^%LOCALAPPDATA%|~/.local/share|; s|\\|/|g }' \
    -e 's|^(HKEY_CURRENT_USER\\Software\\Otica\\CorrecaoReceitas,$|(~/.config/Otica/CorrecaoReceitas.conf,|' \
    -e '/^Z:\\/ { s|^Z:||; s|\\|/|g }' \
    windows.out.words windows.err.words
  if [ "$linux_status" != "$windows_status" ] || ! cmp -s linux.out.words windows.out.words \
    || ! cmp -s linux.err.words windows.err.words; then
    echo "FAILED $name: status $linux_status on Linux, $windows_status on Windows" >&2
    diff linux.out.words windows.out.words >&2
    diff linux.err.words windows.err.words >&2
    failures=$((failures + 1))
  else
    echo "ok $name (status $linux_status)"
  fi
}
compare ajuda --help
compare versao --version
compare opcao-desconhecida --origem origem --depressa
without_client() {
  local name="$1"
  shift
  bash "$here/wine.sh" "$build" "$windows" "$@" >windows.out 2>windows.err
  local status=$?
  sed -i 's/\r$//' windows.err
  if [ "$status" != 1 ] || ! grep -q "A biblioteca cliente do Firebird (fbclient.dll) não foi encontrada. Instale o Firebird 3" windows.err; then
    echo "FAILED $name: status $status" >&2
    cat windows.out windows.err >&2
    failures=$((failures + 1))
  else
    echo "ok $name (status $status, the client's absence told)"
  fi
}
compare origem-inexistente --origem origem-que-nao-existe --destino LOJA.FB
compare tabela-danificada --origem origem-danificada --destino LOJA.FB
# Two sound tables with no records: a header, one field (COD_CLI, C 10) and the terminator.
mkdir -p origem-boa
{
  printf '\x03\x7c\x0c\x11\x00\x00\x00\x00\x41\x00\x0b\x00'
  head -c 20 /dev/zero
  printf 'COD_CLI\x00\x00\x00\x00C'
  head -c 4 /dev/zero
  printf '\x0a\x00'
  head -c 14 /dev/zero
  printf '\x0d'
} >origem-boa/FTMOD01.DBF
cp origem-boa/FTMOD01.DBF origem-boa/FTCLI01.DBF
without_client sem-cliente --origem origem-boa --destino 'C:\lojas\LOJA.FB'
exit $((failures > 0))
