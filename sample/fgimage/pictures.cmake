# The characters of the sample game ("fgimage"): standing figures with soft
# edges, drawn on a transparent ground and blurred in their alpha only.

# Yui, in her school uniform (an odd width on purpose: the scene centres
# sprites by half their width).
samplegame_picture(fgimage ch01a.png
  -size 301x560 xc:none -stroke none
  -fill "rgb(60,40,36)" -draw "ellipse 150,110 78,96 0,360" -draw "polygon 74,110 226,110 240,300 60,300"
  -fill "rgb(252,226,206)" -draw "ellipse 150,118 56,66 0,360" -draw "rectangle 136,176 164,210"
  -fill "rgb(60,40,36)" -draw "polygon 92,60 208,60 204,96 150,78 96,98"
  -fill "rgb(40,44,90)" -draw "polygon 84,206 216,206 240,400 60,400"
  -fill "rgb(250,250,255)" -draw "polygon 126,206 174,206 150,260"
  -fill "rgb(200,40,60)" -draw "polygon 142,230 158,230 150,250"
  -fill "rgb(56,60,110)" -draw "polygon 60,396 240,396 270,500 30,500"
  -fill "rgb(252,226,206)" -draw "rectangle 100,500 130,560" -draw "rectangle 170,500 200,560"
  -fill "rgb(40,30,30)" -draw "circle 128,118 128,110" -draw "circle 172,118 172,110"
  -channel A -blur 0x2 +channel)

# Minato, in a jacket.
samplegame_picture(fgimage ch02a.png
  -size 240x500 xc:none -stroke none
  -fill "rgb(30,30,40)" -draw "ellipse 120,84 60,66 0,360"
  -fill "rgb(246,220,200)" -draw "ellipse 120,96 48,56 0,360" -draw "rectangle 106,146 134,176"
  -fill "rgb(30,30,40)" -draw "polygon 70,44 170,44 166,70 120,58 74,70"
  -fill "rgb(70,90,80)" -draw "polygon 50,170 190,170 214,360 26,360"
  -fill "rgb(230,230,220)" -draw "polygon 104,170 136,170 120,220"
  -fill "rgb(50,50,64)" -draw "polygon 50,356 190,356 180,500 130,500 120,400 110,400 100,500 60,500"
  -fill "rgb(30,24,24)" -draw "circle 102,96 102,89" -draw "circle 138,96 138,89"
  -channel A -blur 0x2 +channel)

# The teacher (a gallery picture: she first appears as a preloaded sprite).
samplegame_picture(fgimage ch03a.png
  -size 260x520 xc:none -stroke none
  -fill "rgb(110,70,40)" -draw "ellipse 130,96 70,80 0,360" -draw "ellipse 130,180 50,70 0,360"
  -fill "rgb(250,228,210)" -draw "ellipse 130,104 50,58 0,360" -draw "rectangle 116,156 144,186"
  -fill "rgb(110,70,40)" -draw "polygon 78,50 182,50 178,82 130,64 82,82"
  -fill "rgb(150,60,80)" -draw "polygon 62,182 198,182 226,420 34,420"
  -fill "rgb(240,236,230)" -draw "polygon 112,182 148,182 130,230"
  -fill "rgb(80,50,60)" -draw "polygon 48,416 212,416 200,520 60,520"
  -fill "rgb(40,30,30)" -draw "circle 112,104 112,97" -draw "circle 148,104 148,97"
  -channel A -blur 0x2 +channel)

# ---- The chat screen ----
# The written pictures are PNG data whatever their name ends with (the
# picture helper always writes PNG32); the game's decoder goes by content.

# Poster icons, 59 x 72 each side by side: the thirteen posters of the game's
# poster table in its order, then the one for anyone else.
set(icon_colors "rgb(70,110,190)" "rgb(236,130,160)" "rgb(90,170,120)" "rgb(240,170,70)"
  "rgb(110,90,180)" "rgb(60,150,170)" "rgb(200,70,60)" "rgb(150,110,70)" "rgb(230,110,190)"
  "rgb(120,160,60)" "rgb(80,170,220)" "rgb(240,120,90)" "rgb(150,150,150)" "rgb(110,110,120)")
set(icon_marks "湊" "ゆ" "K" "り" "T" "葵" "駅" "店" "み" "ハ" "S" "凪" "ね" "？")
set(icon_args)
foreach(i RANGE 0 13)
  list(GET icon_colors ${i} color)
  list(GET icon_marks ${i} mark)
  math(EXPR x0 "${i} * 59 + 2")
  math(EXPR x1 "${i} * 59 + 56")
  math(EXPR tx "${i} * 59 + 17")
  list(APPEND icon_args -fill "${color}" -stroke "rgb(255,255,255)" -strokewidth 2
    -draw "roundrectangle ${x0},6 ${x1},66 10,10"
    -stroke none -fill "rgba(255,255,255,0.25)" -draw "rectangle ${x0},50 ${x1},56"
    -fill "rgb(255,255,255)" -annotate +${tx}+46 "${mark}")
endforeach()
samplegame_picture(fgimage handlename.bmp
  -size 826x72 xc:none -font @FONT@ -pointsize 24 ${icon_args})

# The right column's news box at (602, 434).
samplegame_picture(fgimage news001.bmp
  -size 188x150 xc:white -stroke "rgb(176,190,216)" -fill none -draw "rectangle 0,0 187,149"
  -stroke none -fill "rgb(52,92,168)" -draw "rectangle 0,0 187,26"
  -fill white -font @FONT@ -pointsize 14 -annotate +10+19 "ニュース"
  -fill "rgb(50,60,80)" -pointsize 12
  -annotate +10+50 "・駅前に新しいカフェ" -annotate +10+76 "・週末は晴れの予報"
  -annotate +10+102 "・夏祭りの準備始まる" -annotate +10+128 "・図書館が改装へ")

# The topic picture at (602, 293): a trending photo.
samplegame_picture(fgimage tpic001.bmp
  -size 188x131 "gradient:rgb(120,180,240)-rgb(250,220,170)"
  -stroke none -fill "rgb(80,120,90)" -draw "polygon 0,100 50,70 100,92 150,60 187,84 187,130 0,130"
  -fill "rgb(255,246,200)" -draw "circle 146,34 146,20"
  -fill "rgba(0,0,0,0.55)" -draw "rectangle 0,104 187,130"
  -fill white -font @FONT@ -pointsize 13 -annotate +8+122 "話題：夕焼けの丘")

# Seven advertisements, one picked at random for the slot at (602, 82).
foreach(n RANGE 1 7)
  list(GET icon_colors ${n} color)
  list(GET icon_marks ${n} mark)
  samplegame_picture(fgimage pub00${n}.bmp
    -size 188x200 "gradient:${color}-rgb(255,255,255)"
    -stroke "rgb(176,190,216)" -fill none -draw "rectangle 0,0 187,199"
    -stroke none -fill "rgba(255,255,255,0.8)" -draw "roundrectangle 14,120 174,184 10,10"
    -fill "rgb(40,40,60)" -font @FONT@ -pointsize 12 -annotate +8+18 "PR"
    -pointsize 48 -fill white -annotate +70+92 "${mark}"
    -pointsize 15 -fill "rgb(40,40,60)" -annotate +26+148 "広告 No.${n}"
    -pointsize 12 -annotate +26+172 "くわしくはこちら")
endforeach()

# The comment box above the posts, at (191, 80).
samplegame_picture(fgimage comment001.png
  -size 401x112 xc:none
  -fill white -stroke "rgb(176,190,216)" -strokewidth 1 -draw "roundrectangle 1,1 399,110 8,8"
  -stroke none -fill "rgb(150,160,180)" -font @FONT@ -pointsize 15 -annotate +16+34 "いまどうしてる？"
  -fill "rgb(232,236,244)" -draw "rectangle 14,46 386,72"
  -fill "rgb(52,92,168)" -draw "roundrectangle 300,78 386,102 10,10"
  -fill white -pointsize 14 -annotate +322+96 "投稿する")
