#!/usr/bin/env bash
# Makes the README's pictures, docs/images/{title,board,scores,sysop}.png,
# from real runs: cardix_pictures plays the built cardix through the
# end-to-end harness and writes each screen's cells as an HTML page; headless
# Chromium renders the pages in DejaVu Sans Mono (code page 437's box, block
# and suit glyphs) and pngquant keeps the files small.
#   scripts/pictures.sh            (build directory: build/, or $CARDIX_BUILD)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CARDIX_BUILD:-$root/build}
out=$root/docs/images

for tool in chromium pngquant fc-list; do
  command -v "$tool" >/dev/null || { echo "pictures: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
fc-list | grep -q "DejaVu Sans Mono" || { echo "pictures: the DejaVu Sans Mono font is missing (fonts-dejavu-core)" >&2; exit 1; }

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target cardix cardix_pictures >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tests/e2e/cardix_pictures" "$work" >"$work/run.log" 2>&1 || { cat "$work/run.log" >&2; exit 1; }

chrome=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --hide-scrollbars --force-device-scale-factor=1
  --user-data-dir="$work/profile")
[[ $(id -u) -eq 0 ]] && chrome+=(--no-sandbox)

mkdir -p "$out"
for name in title board scores sysop; do
  # 80 cells of 16 px DejaVu Sans Mono (9.63 px each) by 25 rows of 19 px.
  chromium "${chrome[@]}" --window-size=771,475 --screenshot="$work/$name.png" \
    "file://$work/$name.html" >/dev/null 2>&1
  [[ -s $work/$name.png ]] || { echo "pictures: Chromium made no $name.png" >&2; exit 1; }
  pngquant --force --strip --speed 1 --output "$out/$name.png" 64 "$work/$name.png"
  echo "pictures: $out/$name.png ($(stat -c %s "$out/$name.png") bytes)"
done
