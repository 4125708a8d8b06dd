#!/usr/bin/env bash
# Draws the window's pictures (header, folder tree, buttons, application icon) into
# resources/pictures, and the icon theme's sizes into resources/icons. Run it again after
# changing a drawing and commit the PNGs; the build does not run it. Needs ImageMagick's convert
# and rsvg-convert (librsvg2-bin). Small pictures are drawn at four times their size and scaled
# down, which gives smooth edges.
set -euo pipefail

out="$(cd "$(dirname "$0")/.." && pwd)/resources/pictures"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

teal='#138d90'
turquoise='#3cc8c0'
grey='#5c6670'
light='#d8dde2'

# The disabled state of a button picture: grey, faded.
disabled() {
  convert "$1" -colorspace Gray -colorspace sRGB -channel RGB -level 0%,100%,0.75 \
    -channel A -evaluate multiply 0.6 +channel "$2"
}

# Draws at 64 x 64 with the given options and scales to size.
small() {
  local name="$1" size="$2"
  shift 2
  convert -size 64x64 xc:none "$@" "$tmp/$name-64.png"
  convert "$tmp/$name-64.png" -filter Lanczos -resize "${size}x${size}" "PNG32:$out/$name.png"
}

# The eye: almond outline, iris, pupil, highlight; centred on (cx, cy) with half-width w and
# half-height h of the outline, iris radius r. Leaves the drawing options in eye_args.
eye() {
  local cx="$1" cy="$2" w="$3" h="$4" r="$5"
  eye_args=(
    -fill white -stroke "$teal" -strokewidth $((w / 12 + 1))
    -draw "path 'M $((cx - w)),$cy Q $cx,$((cy - h)) $((cx + w)),$cy Q $cx,$((cy + h)) $((cx - w)),$cy Z'"
    -stroke none -fill "$turquoise" -draw "circle $cx,$cy $((cx + r)),$cy"
    -fill '#1d3b44' -draw "circle $cx,$cy $((cx + r / 2)),$cy"
    -fill white -draw "circle $((cx - r / 3)),$((cy - r / 3)) $((cx - r / 3 + r / 6 + 1)),$((cy - r / 3))"
  )
}

# Header, left: the eye in a lens ring, and the name.
eye 31 32 24 22 10
convert -size 137x64 xc:none \
  -fill none -stroke "$light" -strokewidth 3 -draw "circle 31,32 31,4" \
  "${eye_args[@]}" \
  -stroke none -fill "$teal" -font DejaVu-Sans-Bold -pointsize 17 -annotate +64+31 "Ótica" \
  -fill "$grey" -font DejaVu-Sans -pointsize 11 -annotate +65+46 "receitas" \
  "PNG32:$out/logo.png"

# Header, right: a pair of glasses. The window shows only the left 121 pixels of this box.
convert -size 132x71 xc:none \
  -fill '#3cc8c033' -stroke "$grey" -strokewidth 4 \
  -draw "roundrectangle 10,22 54,56 14,14" -draw "roundrectangle 66,22 110,56 14,14" \
  -fill none -draw "path 'M 54,32 Q 60,25 66,32'" \
  -draw "line 10,30 3,24" -draw "line 110,30 117,24" \
  -stroke white -strokewidth 3 -draw "line 18,30 28,26" -draw "line 74,30 84,26" \
  "PNG32:$out/comp.png"

# Folder tree: a folder without subfolders.
small pasta-folha 12 -fill "$teal" -stroke none -draw "roundrectangle 4,10 28,22 4,4" \
  -draw "roundrectangle 4,16 60,56 5,5" -fill "$turquoise" -draw "roundrectangle 4,24 60,56 5,5"

# "Abrir": an open folder.
small abrir 16 -fill '#c99a2e' -stroke none -draw "roundrectangle 2,8 26,20 4,4" \
  -draw "roundrectangle 2,14 54,56 5,5" \
  -fill '#f2c94c' -draw "polygon 14,28 62,28 52,56 2,56"
disabled "$out/abrir.png" "PNG32:$out/abrir-desabilitado.png"

# "Corrigir": a check mark.
small corrigir 16 -fill none -stroke "$teal" -strokewidth 11 \
  -draw "stroke-linecap round stroke-linejoin round polyline 9,34 26,51 55,14"
disabled "$out/corrigir.png" "PNG32:$out/corrigir-desabilitado.png"

# "Sair": a door with an arrow leaving it.
small sair 16 -fill "$grey" -stroke none -draw "rectangle 6,4 34,60" \
  -fill '#eef1f3' -draw "polygon 10,8 30,14 30,58 10,58" \
  -fill '#c0392b' -draw "rectangle 30,28 50,36" -draw "polygon 46,20 62,32 46,44"
disabled "$out/sair.png" "PNG32:$out/sair-desabilitado.png"

# Application icon: drawn once as resources/icons/correcao-receitas.svg (the scalable size a
# desktop uses) and rendered from it for the window (64) and the icon theme's fixed sizes.
icons="$(dirname "$out")/icons"
svg="$icons/correcao-receitas.svg"
rsvg-convert -w 64 -h 64 -o "$out/icone.png" "$svg"
for size in 48 128 256; do
  rsvg-convert -w "$size" -h "$size" -o "$icons/correcao-receitas-$size.png" "$svg"
done
# The Windows programs' icon: the sizes Explorer picks from, in one .ico.
for size in 16 32; do
  rsvg-convert -w "$size" -h "$size" -o "$tmp/ico-$size.png" "$svg"
done

# No dates or other metadata, so that drawing again changes a file only when its picture changes.
for f in "$out"/*.png "$icons"/*.png; do
  convert "$f" -strip -define png:exclude-chunk=date,time "PNG32:$f"
done
convert "$tmp/ico-16.png" "$tmp/ico-32.png" "$icons/correcao-receitas-48.png" "$icons/correcao-receitas-256.png" \
  "$icons/correcao-receitas.ico"
