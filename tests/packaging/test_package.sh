#!/usr/bin/env bash
# Builds the Debian packages from the build tree, extracts the programs' package into a scratch
# root and checks what a store machine gets: files in their places, dependencies, a valid
# desktop entry and manual page, and programs that run from there.
# Usage: test_package.sh BUILD_DIR SCRATCH_DIR VERSION GERAR_DEMO
set -euo pipefail
build=$1 scratch=$2 version=$3 gerar_demo=$4

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(ls "$scratch"/out/correcao-receitas_*.deb)
dev=$(ls "$scratch"/out/correcao-receitas-dev_*.deb)

# Control fields: the computed shared-library dependencies and the ones named by hand.
[ "$(dpkg-deb -f "$deb" Package)" = correcao-receitas ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libqt6core6 libqt6widgets6 libfbclient2 \
              firebird3.0-server-core qt6-qpa-plugins qt6-translations-l10n; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/CorrecaoReceitas usr/bin/corrigir-receitas \
            usr/share/applications/correcao-receitas.desktop \
            usr/share/icons/hicolor/64x64/apps/correcao-receitas.png \
            usr/share/man/man1/corrigir-receitas.1 \
            usr/share/doc/correcao-receitas/README.md; do
  [ -f "$root/$file" ] || fail "missing /$file"
done
# The programs' package carries no development files.
[ ! -e "$root/usr/include" ] || fail "headers in the programs' package"
! find "$root" -name '*.a' | grep -q . || fail "static library in the programs' package"

desktop=$root/usr/share/applications/correcao-receitas.desktop
desktop-file-validate "$desktop" || fail "desktop entry"
grep -qx 'Exec=CorrecaoReceitas' "$desktop" || fail "desktop Exec"
grep -qx 'Icon=correcao-receitas' "$desktop" || fail "desktop Icon"
file "$root/usr/share/icons/hicolor/64x64/apps/correcao-receitas.png" | grep -q 'PNG image data, 64 x 64' \
  || fail "icon is not a 64x64 PNG"

man=$root/usr/share/man/man1/corrigir-receitas.1
warnings=$(groff -k -man -Tutf8 -ww -z "$man" 2>&1)
[ -z "$warnings" ] || fail "manual page: $warnings"
grep -q "corrigir-receitas $version" "$man" || fail "manual page version"
for section in OPÇÕES 'STATUS DE SAÍDA' AMBIENTE ARQUIVOS; do
  grep -q "^\.SH $section" "$man" || fail "manual page lacks $section"
done

# The extracted programs run: only system libraries are needed, and the window program
# answers --version without a display.
batch=$root/usr/bin/corrigir-receitas
"$batch" --help | grep -q -- '--origem' || fail "corrigir-receitas --help"
[ "$("$batch" --version)" = "corrigir-receitas $version" ] || fail "corrigir-receitas --version"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/CorrecaoReceitas" --version)" \
  = "CorrecaoReceitas $version" ] || fail "CorrecaoReceitas --version"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/CorrecaoReceitas" --help | grep -q -- '--version' \
  || fail "CorrecaoReceitas --help"

# A whole correction by the extracted program on a generated store, in embedded mode (no
# password needed, so the credential store is not asked).
generated=$("$gerar_demo" --pasta "$scratch/loja/origem" --destino "$scratch/loja/LOJA.FB" --receitas 40 --orfas 25)
orphans=$(grep -o '[0-9]* sem cliente' <<<"$generated" | cut -d' ' -f1)
[ "${orphans:-0}" -gt 0 ] || fail "demo store without orphans: $generated"
report=$(env -u ISC_USER ISC_PASSWORD= XDG_DATA_HOME="$scratch/data" "$batch" --origem "$scratch/loja/origem" --destino "$scratch/loja/LOJA.FB" </dev/null) \
  || fail "corrigir-receitas run: $report"
grep -q "removidas: $orphans\$" <<<"$report" || fail "corrigir-receitas removed other than $orphans: $report"
grep -q "^Arquivo de restauração: $scratch/data/Otica/CorrecaoReceitas/restauracao/LOJA_" <<<"$report" \
  || fail "corrigir-receitas restore file: $report"

# The development package: library, headers and CMake package, without test code or the
# client library's internals.
contents=$(dpkg-deb -c "$dev")
for path in lib/libreceitas.a include/correcao-receitas/toolkit/classConversao.h \
            include/correcao-receitas/platform/db/IBDatabase.h \
            include/correcao-receitas/platform/dbf/TQuery.h \
            cmake/CorrecaoReceitas/CorrecaoReceitasConfig.cmake; do
  grep -q "$path" <<<"$contents" || fail "development package lacks $path"
done
for path in DbfWriter.h FirebirdClient.h Connection.h ParamValues.h; do
  ! grep -q "$path" <<<"$contents" || fail "development package holds $path"
done
dpkg-deb -x "$dev" "$scratch/dev"
symbols=$(nm -C "$(find "$scratch/dev" -name libreceitas.a)")
grep -q ' T TConversao::StrZero' <<<"$symbols" || fail "static library lost its symbols"
echo "packages fine: $(basename "$deb") $(basename "$dev")"
