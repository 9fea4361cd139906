#!/usr/bin/env bash
# Draws the result pictures of station/Images (OK, FAIL, Normal) with
# ImageMagick: 110x100 pixels, 24-bit BMP. The station shows pure white
# (255,255,255) in the dialog's button-face colour, so only the background is
# pure white; the marks are #FAFAFA and the smoothed rim is blended onto the
# usual button face (#F0F0F0), never onto white, so no light halo shows.
#   tools/make-images.sh [target-folder]    (default: station/Images)
set -euo pipefail

out=${1:-$(dirname "$0")/../station/Images}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Drawn four times larger, then reduced by averaging 4x4 blocks.
W=440 H=400 CX=220 CY=200 R=186
MARK='#FAFAFA'

# disc <name> <top colour> <bottom colour> <rim colour> <draw arguments of the mark...>
disc() {
  local name=$1 top=$2 bottom=$3 rim=$4
  shift 4
  convert -size ${W}x${H} "gradient:${top}-${bottom}" \
    \( -size ${W}x${H} xc:black -fill white -draw "circle $CX,$CY $CX,$((CY - R))" \) \
    -alpha off -compose CopyOpacity -composite -compose Over \
    -fill none -stroke "$rim" -strokewidth 10 -draw "circle $CX,$CY $CX,$((CY - R + 5))" \
    "$@" \
    -filter Box -resize 110x100 "$work/$name.png"
  # Background (fully transparent) pure white; everything else over the button face.
  convert "$work/$name.png" -background '#F0F0F0' -flatten "$work/$name-flat.png"
  convert "$work/$name.png" -alpha extract -threshold 0 "$work/$name-mask.png"
  convert -size 110x100 xc:white "$work/$name-flat.png" "$work/$name-mask.png" -composite \
    -alpha off -type TrueColor "BMP3:$out/$name.bmp"
}

stroke=(-fill none -stroke "$MARK" -strokewidth 50)

disc OK '#5CCB6E' '#1F8A3A' '#17702E' \
  "${stroke[@]}" -draw "stroke-linecap round stroke-linejoin round polyline 128,206 194,272 314,144"

disc FAIL '#F2665C' '#C0261F' '#9C1C17' \
  "${stroke[@]}" -draw "stroke-linecap round line 150,130 290,270" \
  -draw "stroke-linecap round line 290,130 150,270"

# Normal: a chip, ready for the next one.
pins=()
for x in 172 204 236 268; do
  pins+=(-draw "roundrectangle $((x - 8)),106 $((x + 8)),150 4,4" -draw "roundrectangle $((x - 8)),250 $((x + 8)),294 4,4")
done
for y in 152 184 216 248; do
  pins+=(-draw "roundrectangle 126,$((y - 8)) 170,$((y + 8)) 4,4" -draw "roundrectangle 270,$((y - 8)) 314,$((y + 8)) 4,4")
done
disc Normal '#8FA3B8' '#506479' '#435668' \
  -stroke none -fill "$MARK" "${pins[@]}" -draw "roundrectangle 150,130 290,270 16,16" \
  -fill '#6E8296' -draw "circle 178,158 178,144"
