#!/usr/bin/env bash
# Draws the toolbar's own pictures (used where the desktop's icon theme has none that fits)
# into resources/icons/toolbar/, at 32 and 16 pixels. Needs ImageMagick's convert.
#
#   tools/icons/make-toolbar-icons.sh
set -euo pipefail
out=$(cd "$(dirname "$0")/../.." && pwd)/resources/icons/toolbar
mkdir -p "$out"

frame='#7B9EBD'  # the frame colour of the windows
draw() {  # name, then convert's drawing arguments for a 32 x 32 picture
    local name=$1
    shift
    convert -size 32x32 xc:none -strokewidth 2 "$@" "PNG32:$out/$name-32.png"
    convert "$out/$name-32.png" -resize 16x16 "PNG32:$out/$name-16.png"
}

# 添加单号: a sheet with a green plus.
draw add-number \
    -fill white -stroke "$frame" -draw "rectangle 5,3 22,28" \
    -stroke '#8A9AAA' -strokewidth 1 -draw "line 9,9 18,9" -draw "line 9,13 18,13" \
    -draw "line 9,17 14,17" \
    -fill '#3C9A3C' -stroke '#2D7A2D' -strokewidth 1 \
    -draw "rectangle 19,14 23,29" -draw "rectangle 14,19 28,24"
# 删除选中: a red cross.
draw delete-checked \
    -stroke '#C0392B' -strokewidth 6 -draw "line 8,8 24,24" -draw "line 24,8 8,24"
# 全选: a ticked box.
draw check-all \
    -fill white -stroke "$frame" -draw "rectangle 4,4 27,27" \
    -fill none -stroke '#2D7A2D' -strokewidth 4 -draw "polyline 9,16 14,22 23,9"
# 全不选: an empty box.
draw uncheck-all \
    -fill white -stroke "$frame" -draw "rectangle 4,4 27,27"
# 高级设置: a gear.
draw advanced-settings \
    -fill '#6D7F91' -stroke none \
    -draw "rectangle 14,2 18,30" -draw "rectangle 2,14 30,18" \
    -draw "polygon 6,9 9,6 26,23 23,26" -draw "polygon 23,6 26,9 9,26 6,23" \
    -draw "circle 16,16 16,6" -fill white -draw "circle 16,16 16,12"
# 常用设置: a star.
draw shortcut-settings \
    -fill '#F5C518' -stroke '#C99A06' -strokewidth 1 \
    -draw "polygon 16,2 20,12 30,12 22,19 25,29 16,23 7,29 10,19 2,12 12,12"
# 留言反馈: an envelope.
draw feedback \
    -fill white -stroke "$frame" -draw "rectangle 3,7 28,25" \
    -fill none -draw "polyline 3,7 16,17 28,7"
# 关于程序: an information sign.
draw about \
    -fill '#2E6DB4' -stroke none -draw "circle 16,16 16,2" \
    -fill white -draw "rectangle 14,13 18,25" -draw "circle 16,8.5 16,6.5"
# 退出系统: the switch-off sign.
draw exit \
    -fill none -stroke '#C0392B' -strokewidth 4 -draw "arc 5,6 27,28 -60,240" \
    -draw "line 16,3 16,16"
ls "$out"
