#!/usr/bin/env bash
# Draws the package pictures of station/Packages (QFN32, QFN48, LQFP48) with
# ImageMagick: a top view of the chip with its pins and the package's name,
# 190x105 pixels (the package dialog's picture control), 24-bit BMP. The
# station shows pure white (255,255,255) in the dialog's button-face colour,
# so only the background is pure white: the drawing has no white of its own,
# and its smoothed rim and shadow are blended onto the usual button face
# (#F0F0F0), never onto white, so no light halo shows. The shadow is crisp:
# a soft one would show its own square where another face colour is in use.
#   tools/make-package-images.sh [target-folder]    (default: station/Packages)
set -euo pipefail

out=${1:-$(dirname "$0")/../station/Packages}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Drawn four times larger, then reduced by averaging 4x4 blocks.
W=760 H=420 CX=222 CY=206
BODY_TOP='#4A5058' BODY_BOTTOM='#2A2E33' BODY_RIM='#1E2125'
METAL='#B4BAC0' METAL_RIM='#7F868D' METAL_FOOT='#CDD2D6'

# package <name> <body size> <pins per side> <lead length, 0 for no leads> <subtitle>
package() {
  local name=$1 body=$2 pins=$3 lead=$4 subtitle=$5
  local half=$((body / 2)) span=$((body * 78 / 100))
  local pitch=$((span / (pins - 1))) pad=$((span / (pins - 1) * 55 / 100))
  local left=$((CX - half)) top=$((CY - half)) right=$((CX + half)) bottom=$((CY + half))
  local first=$((CX - span / 2))
  local draws=() i p
  for ((i = 0; i < pins; i++)); do
    p=$((first + i * pitch))
    if ((lead > 0)); then
      # Gull-wing leads: the shoulder by the body, the brighter foot outside.
      draws+=(-fill "$METAL" -draw "rectangle $((p - pad / 2)),$((top - lead)) $((p + pad / 2)),$top"
        -draw "rectangle $((p - pad / 2)),$bottom $((p + pad / 2)),$((bottom + lead))"
        -draw "rectangle $((left - lead)),$((p - pad / 2)) $left,$((p + pad / 2))"
        -draw "rectangle $right,$((p - pad / 2)) $((right + lead)),$((p + pad / 2))"
        -fill "$METAL_FOOT" -draw "rectangle $((p - pad / 2)),$((top - lead)) $((p + pad / 2)),$((top - lead / 2))"
        -draw "rectangle $((p - pad / 2)),$((bottom + lead / 2)) $((p + pad / 2)),$((bottom + lead))"
        -draw "rectangle $((left - lead)),$((p - pad / 2)) $((left - lead / 2)),$((p + pad / 2))"
        -draw "rectangle $((right + lead / 2)),$((p - pad / 2)) $((right + lead)),$((p + pad / 2))")
    else
      # No-lead pads: metal tabs along the body's edge.
      draws+=(-fill "$METAL" -draw "rectangle $((p - pad / 2)),$((top - 5)) $((p + pad / 2)),$((top + 22))"
        -draw "rectangle $((p - pad / 2)),$((bottom - 22)) $((p + pad / 2)),$((bottom + 5))"
        -draw "rectangle $((left - 5)),$((p - pad / 2)) $((left + 22)),$((p + pad / 2))"
        -draw "rectangle $((right - 22)),$((p - pad / 2)) $((right + 5)),$((p + pad / 2))")
    fi
  done
  local shadow=$((lead > 0 ? lead / 3 : 6))
  convert -size ${W}x${H} xc:none \
    \( -size ${W}x${H} xc:none -fill 'rgba(0,0,0,0.28)' \
       -draw "roundrectangle $((left - shadow + 8)),$((top - shadow + 10)) $((right + shadow + 8)),$((bottom + shadow + 10)) 10,10" \
       -blur 0x3 \) -composite \
    \( -size ${body}x${body} "gradient:${BODY_TOP}-${BODY_BOTTOM}" \) -geometry +${left}+${top} -composite \
    -fill none -stroke "$BODY_RIM" -strokewidth 4 -draw "roundrectangle $left,$top $right,$bottom 6,6" \
    -stroke "$METAL_RIM" -strokewidth 2 "${draws[@]}" -stroke none \
    -fill '#5C636B' -draw "circle $((left + body / 7)),$((top + body / 7)) $((left + body / 7 + body / 18)),$((top + body / 7))" \
    -fill '#8C939A' -font DejaVu-Sans-Bold -pointsize $((body / 7)) -gravity Center \
    -annotate $((CX - W / 2))$((CY - H / 2)) 'QN47' \
    -gravity NorthWest -fill '#2A2E33' -pointsize 60 -annotate +466+134 "$name" \
    -fill '#5A6168' -font DejaVu-Sans -pointsize 36 -annotate +468+218 "$subtitle" \
    -filter Box -resize 190x105 "$work/$name.png"
  # Background (fully transparent) pure white; everything else over the button face.
  convert "$work/$name.png" -background '#F0F0F0' -flatten "$work/$name-flat.png"
  convert "$work/$name.png" -alpha extract -threshold 0 "$work/$name-mask.png"
  convert -size 190x105 xc:white "$work/$name-flat.png" "$work/$name-mask.png" -composite \
    -alpha off -type TrueColor "BMP3:$out/$name.bmp"
}

package QFN32 248 8 0 '5 × 5 mm'
package QFN48 300 12 0 '7 × 7 mm'
package LQFP48 236 12 44 '7 × 7 mm'
