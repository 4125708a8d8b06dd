#!/usr/bin/env bash
# Builds the Debian packages from the build tree, extracts the programs' package into a scratch
# root and checks what a store machine gets: packages lintian accepts, files in their places,
# dependencies, a valid desktop entry, AppStream metadata and manual pages, and programs that run
# from there, also for a user other than root.
# Usage: test_package.sh BUILD_DIR SCRATCH_DIR VERSION GERAR_DEMO APP_ID
set -euo pipefail
build=$1 scratch=$2 version=$3 gerar_demo=$4 app_id=$5

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
# A home of the test's own (tests/home/scratch_home.sh).
. "$(dirname "$0")/../home/scratch_home.sh" "$scratch"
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

# Debian's own judgement of both packages: no error, no warning.
lintian --fail-on error,warning "$deb" "$dev" >"$scratch/lintian.log" 2>&1 \
  || { cat "$scratch/lintian.log"; fail "lintian"; }

root=$scratch/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/CorrecaoReceitas usr/bin/corrigir-receitas \
            "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml" \
            usr/share/icons/hicolor/scalable/apps/correcao-receitas.svg \
            usr/share/man/man1/corrigir-receitas.1.gz usr/share/man/man1/CorrecaoReceitas.1.gz \
            usr/share/man/pt_BR/man1/corrigir-receitas.1.gz usr/share/man/pt_BR/man1/CorrecaoReceitas.1.gz \
            usr/share/doc/correcao-receitas/README.md usr/share/doc/correcao-receitas/copyright \
            usr/share/doc/correcao-receitas/guia-do-tecnico.md usr/share/doc/correcao-receitas/guia-resultado.png \
            usr/share/doc/correcao-receitas/changelog.Debian.gz; do
  [ -f "$root/$file" ] || fail "missing /$file"
done
# The programs' package carries no development files.
[ ! -e "$root/usr/include" ] || fail "headers in the programs' package"
! find "$root" -name '*.a' | grep -q . || fail "static library in the programs' package"

# The desktop entry, the AppStream metadata and the window name one another: the entry's file is
# the id the window announces, its StartupWMClass the window's class.
desktop=$root/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop entry"
grep -qx 'Exec=CorrecaoReceitas' "$desktop" || fail "desktop Exec"
grep -qx 'Icon=correcao-receitas' "$desktop" || fail "desktop Icon"
grep -qx 'StartupWMClass=CorrecaoReceitas' "$desktop" || fail "desktop StartupWMClass"
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$scratch/appstream.log" 2>&1 \
  || { cat "$scratch/appstream.log"; fail "AppStream metadata"; }
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "metainfo launchable"
for size in 48 64 128 256; do
  file "$root/usr/share/icons/hicolor/${size}x$size/apps/correcao-receitas.png" \
    | grep -q "PNG image data, $size x $size" || fail "no ${size}x$size icon"
done

# Manual pages: no formatter warning, the sections a reader looks for, and every option the
# program's --help lists as a paragraph of its own.
man_page() { zcat "$root/usr/share/man/man1/$1.1.gz"; }
for page in corrigir-receitas CorrecaoReceitas; do
  warnings=$(man_page $page | groff -k -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "manual page $page: $warnings"
  man_page $page | grep -q "$page $version" || fail "manual page $page: version"
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$page" --help)
  headers=$(man_page $page | grep -A1 -x '\.TP' | grep -v -x -e '\.TP' -e '--')
  for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    # Written as \%\-\-name in the page, followed by a blank, a quote or the line's end.
    pattern='\\%'$(sed 's/-/\\\\-/g' <<<"$option")'([ "]|$)'
    grep -qE "$pattern" <<<"$headers" || fail "manual page $page: no paragraph for $option"
  done
done
for section in OPÇÕES 'STATUS DE SAÍDA' AMBIENTE ARQUIVOS 'ARQUIVO DE RESTAURAÇÃO' EXEMPLOS; do
  man_page corrigir-receitas | grep -q "^\.SH \"\?$section" || fail "manual page lacks $section"
done
man_page corrigir-receitas | grep -q -- '^ *\\-\\-restaurar LOJA' || fail "manual page: no undo example"
# Read through man with its cache: the same under pt_BR whoever read first, 80 columns at most.
bash "$(dirname "$0")/check_man_cache.sh" "$root/usr/share/man" "$scratch/man-cache"

# The extracted programs run: only system libraries are needed, and the window program
# answers --version without a display.
batch=$root/usr/bin/corrigir-receitas
"$batch" --help | grep -q -- '--origem' || fail "corrigir-receitas --help"
[ "$("$batch" --version)" = "corrigir-receitas $version" ] || fail "corrigir-receitas --version"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/CorrecaoReceitas" --version)" \
  = "CorrecaoReceitas $version" ] || fail "CorrecaoReceitas --version"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/CorrecaoReceitas" --help | grep -q -- '--version' \
  || fail "CorrecaoReceitas --help"

# The running window carries the class the desktop entry names (how an X11 desktop matches the
# two; under Wayland the id the window announces does).
window_class() {
  "$1" &
  local pid=$! line=""
  for _ in $(seq 1 100); do
    line=$(xwininfo -root -tree 2>/dev/null | grep -i '"[^"]*receitas[^"]*": ("' | head -n1 || true)
    [ -n "$line" ] && break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  sed -E 's/.*: \("[^"]*" "([^"]*)"\).*/\1/' <<<"$line"
}
wm_class=$(cd "$scratch" && env HOME="$scratch/home" QT_QPA_PLATFORM=xcb xvfb-run -a \
  bash -c "$(declare -f window_class); window_class \"\$0\"" "$root/usr/bin/CorrecaoReceitas")
[ "StartupWMClass=$wm_class" = "$(grep '^StartupWMClass=' "$desktop")" ] \
  || fail "window class '$wm_class' is not the desktop entry's $(grep '^StartupWMClass=' "$desktop")"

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

# The same correction by a user other than root, as at a store: the user owns the store's files
# and nothing else. As root the test takes the unprivileged account "nobody" (not in group
# firebird); run by a plain user, it is that user already.
plain=$(mktemp -d /tmp/correcao-receitas-usuario.XXXXXX)
trap 'rm -rf "$plain"' EXIT
generated=$("$gerar_demo" --pasta "$plain/origem" --destino "$plain/LOJA.FB" --receitas 40 --orfas 25)
plain_orphans=$(grep -o '[0-9]* sem cliente' <<<"$generated" | cut -d' ' -f1)
cp "$batch" "$plain/corrigir-receitas"
as_plain_user=()
if [ "$(id -u)" = 0 ]; then
  chown -R nobody:nogroup "$plain"
  as_plain_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
plain_report=$("${as_plain_user[@]}" env -i PATH=/usr/bin:/bin HOME="$plain" LANG=C.UTF-8 \
  "$plain/corrigir-receitas" --origem "$plain/origem" --destino "$plain/LOJA.FB" </dev/null 2>&1) \
  && plain_status=0 || plain_status=$?
if [ "$plain_status" = 0 ]; then
  grep -q "removidas: $plain_orphans\$" <<<"$plain_report" \
    || fail "plain user: removed other than $plain_orphans: $plain_report"
  grep -q "^Arquivo de restauração: $plain/.local/share/Otica/CorrecaoReceitas/restauracao/LOJA_" \
    <<<"$plain_report" || fail "plain user: restore file: $plain_report"
else
  fail "corrigir-receitas run as a plain user (status $plain_status): $plain_report"
fi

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
