# The backgrounds of the sample game ("bgimage"): places of the story drawn
# with ImageMagick at the frame's size, and one large night view that the
# story pans across. Names beginning "bg01" ... "bg32" show their place in
# the time panel.

# Place 1, the classroom by day: windows on the left, the blackboard on the
# right, the floor and the first row of desks.
samplegame_picture(bgimage bg01a.png
  -size 800x600 "gradient:rgb(248,240,224)-rgb(220,204,178)"
  "(" -size 200x240 "gradient:rgb(132,190,244)-rgb(226,242,252)" ")" -geometry +36+70 -composite
  "(" -size 200x240 "gradient:rgb(132,190,244)-rgb(226,242,252)" ")" -geometry +252+70 -composite
  -fill "rgba(255,255,255,0.85)" -stroke none
  -draw "ellipse 110,140 46,14 0,360" -draw "ellipse 150,132 34,12 0,360" -draw "ellipse 350,170 52,13 0,360"
  -fill none -stroke "rgb(130,112,92)" -strokewidth 8
  -draw "rectangle 36,70 236,310" -draw "rectangle 252,70 452,310"
  -strokewidth 4 -draw "line 136,70 136,310" -draw "line 352,70 352,310"
  -stroke none -fill "rgb(38,76,58)" -draw "rectangle 500,96 780,290"
  -fill none -stroke "rgb(150,116,70)" -strokewidth 6 -draw "rectangle 500,96 780,290"
  -stroke none -fill "rgba(236,240,230,0.85)" -font @FONT@ -pointsize 26
  -annotate +530+150 "四月七日" -pointsize 20 -annotate +530+190 "日直　佐伯" -annotate +530+230 "x² + 2x + 1"
  "(" -size 800x170 "gradient:rgb(176,128,86)-rgb(120,82,52)" ")" -geometry +0+430 -composite
  -fill "rgb(96,66,44)" -draw "polygon 40,470 300,470 318,540 22,540" -draw "polygon 480,470 740,470 760,540 462,540"
  -fill "rgb(70,70,78)" -draw "rectangle 40,540 52,600" -draw "rectangle 288,540 300,600"
  -draw "rectangle 482,540 494,600" -draw "rectangle 728,540 740,600")

# Place 7, home in the evening: a warm room, the sunset in the window and
# a lamp.
samplegame_picture(bgimage BG07b.png
  -size 800x600 "gradient:rgb(132,92,78)-rgb(62,42,44)"
  "(" -size 260x220 "gradient:rgb(255,178,96)-rgb(128,72,146)" ")" -geometry +420+80 -composite
  -fill "rgb(255,214,140)" -stroke none -draw "circle 520,250 520,226"
  -fill "rgb(54,36,50)" -draw "polygon 420,300 470,262 530,284 600,250 680,276 680,300"
  -fill none -stroke "rgb(72,48,40)" -strokewidth 10 -draw "rectangle 420,80 680,300"
  -strokewidth 4 -draw "line 550,80 550,300"
  "(" -size 360x360 "radial-gradient:rgba(255,220,150,0.55)-rgba(255,220,150,0)" ")" -geometry +-20+80 -composite
  -stroke none -fill "rgb(250,226,170)" -draw "polygon 120,200 200,200 180,250 140,250"
  -fill "rgb(90,64,46)" -draw "rectangle 156,250 164,430" -draw "ellipse 160,432 34,8 0,360"
  -fill "rgb(120,52,56)" -draw "roundrectangle 240,380 740,520 24,24"
  -fill "rgb(150,70,72)" -draw "roundrectangle 260,330 720,420 24,24"
  "(" -size 800x90 "gradient:rgb(92,60,46)-rgb(50,32,28)" ")" -geometry +0+510 -composite)

# A bedroom by night: a bed, a bookshelf and the moonlit curtain.
samplegame_picture(bgimage room.png
  -size 800x600 "gradient:rgb(78,92,140)-rgb(36,40,72)"
  "(" -size 220x260 "gradient:rgb(20,28,70)-rgb(64,70,130)" ")" -geometry +70+60 -composite
  -fill "rgb(240,240,220)" -stroke none -draw "circle 140,120 140,100"
  -fill "rgba(200,210,250,0.35)" -draw "polygon 60,50 130,50 110,330 50,330" -draw "polygon 230,50 300,50 300,330 250,330"
  -fill "rgb(96,70,60)" -draw "rectangle 520,90 760,460"
  -fill "rgb(200,70,70)" -draw "rectangle 534,110 556,190" -fill "rgb(70,130,200)" -draw "rectangle 560,120 580,190"
  -fill "rgb(230,200,90)" -draw "rectangle 584,104 610,190" -fill "rgb(90,170,110)" -draw "rectangle 614,116 636,190"
  -fill "rgb(220,220,230)" -draw "rectangle 534,230 600,300" -fill "rgb(160,90,160)" -draw "rectangle 610,222 640,300"
  -fill "rgb(60,44,40)" -draw "rectangle 520,196 760,206" -draw "rectangle 520,306 760,316"
  -fill "rgb(170,180,220)" -draw "roundrectangle 40,380 420,520 20,20"
  -fill "rgb(230,234,250)" -draw "roundrectangle 60,360 180,410 16,16"
  "(" -size 800x80 "gradient:rgb(60,56,80)-rgb(28,26,44)" ")" -geometry +0+520 -composite)

# Gallery picture: two figures on the school roof at sunset.
samplegame_picture(bgimage ev01a.png
  -size 800x600 "gradient:rgb(255,206,132)-rgb(214,96,120)"
  "(" -size 420x420 "radial-gradient:rgba(255,246,200,0.9)-rgba(255,200,140,0)" ")" -geometry +190+120 -composite
  -fill "rgb(255,240,200)" -stroke none -draw "circle 400,330 400,290"
  -fill "rgb(120,60,90)" -draw "rectangle 0,400 800,600"
  -fill none -stroke "rgb(70,36,60)" -strokewidth 5 -draw "line 0,380 800,380" -draw "line 0,440 800,440"
  -strokewidth 4 -draw "line 40,380 40,600" -draw "line 160,380 160,600" -draw "line 280,380 280,600"
  -draw "line 520,380 520,600" -draw "line 640,380 640,600" -draw "line 760,380 760,600"
  -stroke none -fill "rgb(52,26,48)"
  -draw "circle 330,318 330,288" -draw "polygon 296,350 364,350 384,600 276,600"
  -draw "circle 462,330 462,304" -draw "polygon 432,358 492,358 520,600 410,600"
  -draw "polygon 300,300 360,300 366,380 294,380")

# Gallery picture, twice the frame: the night city the story pans across.
set(stars)
foreach(i RANGE 0 119)
  math(EXPR x "(${i} * ${i} * 37 + ${i} * 397 + 61) % 1600")
  math(EXPR y "(${i} * ${i} * 53 + ${i} * 211 + 17) % 560")
  list(APPEND stars -draw "point ${x},${y}")
endforeach()
set(towers)
set(lights)
foreach(i RANGE 0 19)
  math(EXPR left "${i} * 80")
  math(EXPR right "${left} + 70")
  math(EXPR top "620 + (${i} * 173) % 360")
  list(APPEND towers -draw "rectangle ${left},${top} ${right},1200")
  foreach(row RANGE 0 5)
    math(EXPR wy "${top} + 24 + ${row} * 46")
    math(EXPR wy2 "${wy} + 14")
    math(EXPR lit "(${i} * 7 + ${row} * 3) % 4")
    if(NOT lit EQUAL 0)
      math(EXPR wx "${left} + 10 + (${row} * 13) % 30")
      math(EXPR wx2 "${wx} + 14")
      list(APPEND lights -draw "rectangle ${wx},${wy} ${wx2},${wy2}")
    endif()
  endforeach()
endforeach()
samplegame_picture(bgimage ev02a.png
  -size 1600x1200 "gradient:rgb(8,12,40)-rgb(84,58,126)"
  -fill "rgb(240,240,255)" -stroke none ${stars}
  "(" -size 300x300 "radial-gradient:rgba(255,250,220,0.6)-rgba(255,250,220,0)" ")" -geometry +1150+60 -composite
  -fill "rgb(250,246,220)" -draw "circle 1300,210 1300,160"
  -fill "rgb(18,18,36)" ${towers}
  -fill "rgb(255,214,120)" ${lights})

# The chat screen: an in-game social network's page. A header bar, a menu on
# the left, the post column (icons at x 200, posts at x 276-592 from y 202,
# 86 apart) under the comment box (191, 80), and the right column's panels
# at x 602 (pub at y 82, topic picture at y 293, news at y 434).
samplegame_picture(bgimage chat.bmp
  -size 800x600 "gradient:rgb(226,234,246)-rgb(204,214,234)"
  -stroke none -fill "rgb(52,92,168)" -draw "rectangle 0,0 799,62"
  -fill "rgb(255,255,255)" -font @FONT@ -pointsize 26 -annotate +24+42 "つぶやきひろば"
  -pointsize 13 -fill "rgb(200,220,255)" -annotate +620+40 "ログイン中：湊"
  -fill "rgb(244,247,252)" -stroke "rgb(176,190,216)" -strokewidth 1
  -draw "roundrectangle 10,76 180,586 8,8"
  -draw "roundrectangle 188,196 596,586 8,8"
  -stroke none -fill "rgb(60,80,120)" -pointsize 16
  -annotate +30+112 "ホーム" -annotate +30+148 "通知" -annotate +30+184 "メッセージ"
  -annotate +30+220 "ブックマーク" -annotate +30+256 "プロフィール"
  -fill "rgb(52,92,168)" -draw "rectangle 16,92 20,120"
  -fill "rgb(222,230,244)"
  -draw "rectangle 196,286 588,287" -draw "rectangle 196,372 588,373" -draw "rectangle 196,458 588,459"
  -fill "rgb(120,136,170)" -pointsize 12 -annotate +30+566 "© つぶやきひろば")
