# The topic board and the two maps of the sample game's "system" folder, with
# their icon sheets (included from pictures.cmake; its colours are set).

# Topic rectangles (105 x 105 each) on the 800 x 600 board, topics 1 to 10,
# and the topics' names as the game's topic table has them.
set(topic_x 39 175 315 450 584 109 245 385 520 654)
set(topic_y 154 154 154 154 154 292 292 292 292 292)
set(topic_names 文化祭 部活 試験 修学旅行 放課後 図書室 体育祭 屋上 噂話 進路)
set(topic_label_size 20 22 22 18 20 20 20 22 22 22)
set(topic_emblems ★ ♪ ◎ ▲ ☆ ■ ● ◆ ♡ →)

# topic_card(LIST X Y NAME SIZE EMBLEM FILL STROKE INK): a card at (X, Y)
# with the topic's name centred in its lower half and its emblem in a ring
# above it.
macro(topic_card list x y name size emblem fill stroke ink)
  string(LENGTH "${name}" _bytes)
  math(EXPR _x2 "${x} + 102")
  math(EXPR _y2 "${y} + 102")
  math(EXPR _cx "${x} + 52")
  math(EXPR _cy "${y} + 38")
  math(EXPR _ry "${y} + 58")
  math(EXPR _ex "${x} + 41")
  math(EXPR _ey "${y} + 47")
  math(EXPR _tx "${x} + (103 - ${_bytes} / 3 * ${size}) / 2")
  math(EXPR _ty "${y} + 88")
  list(APPEND ${list} -fill "${fill}" -stroke "${stroke}" -strokewidth 2
    -draw "roundrectangle ${x},${y} ${_x2},${_y2} 10,10"
    -fill none -stroke "${stroke}" -strokewidth 1 -draw "circle ${_cx},${_cy} ${_cx},${_ry}"
    -stroke none -fill "${stroke}" -pointsize 22 -annotate +${_ex}+${_ey} "${emblem}"
    -fill "${ink}" -pointsize ${size} -annotate +${_tx}+${_ty} "${name}")
endmacro()

set(board_args)
set(hover_args)
foreach(i RANGE 0 9)
  list(GET topic_x ${i} x)
  list(GET topic_y ${i} y)
  list(GET topic_names ${i} name)
  list(GET topic_label_size ${i} size)
  list(GET topic_emblems ${i} emblem)
  math(EXPR bx "${x} + 1")
  math(EXPR by "${y} + 1")
  topic_card(board_args ${bx} ${by} "${name}" ${size} "${emblem}" "rgb(250,244,226)" "rgb(150,120,80)" "rgb(70,50,30)")
  math(EXPR sx "${i} * 105 + 1")
  topic_card(hover_args ${sx} 1 "${name}" ${size} "${emblem}" "rgb(255,226,150)" "rgb(214,120,40)" "rgb(110,40,0)")
  topic_card(hover_args ${sx} 106 "${name}" ${size} "${emblem}" "rgb(255,255,236)" "rgb(255,140,40)" "rgb(200,60,20)")
endforeach()

# The board: a cork board with a title, the ten cards and a hint line.
samplegame_picture(system topics.bmp
  -size 800x600 "gradient:rgb(186,140,92)-rgb(150,104,62)"
  -fill "rgb(120,82,46)" -draw "rectangle 0,0 799,14" -draw "rectangle 0,585 799,599"
  -draw "rectangle 0,0 14,599" -draw "rectangle 785,0 799,599"
  -fill "rgba(255,250,236,0.92)" -stroke "rgb(150,120,80)" -strokewidth 2
  -draw "roundrectangle 220,46 580,118 12,12"
  -stroke none -fill "rgb(70,40,20)" -font @FONT@ -pointsize 30 -annotate +262+94 "今日の話題は？"
  -pointsize 18 ${board_args}
  -fill "rgba(40,24,10,0.55)" -draw "roundrectangle 150,500 650,546 10,10"
  -fill "rgb(255,244,220)" -pointsize 18 -annotate +280+530 "話題を選んでください")

# Icons: the hovered card of topic n at (105 (n - 1), 0), the blinking picked
# card under it, the taken stamp at (1050, 0) and the waiting dot at (1060, 120).
samplegame_picture(system topics_p.png
  -size 1155x210 xc:none -font @FONT@ ${hover_args}
  -fill "rgba(60,60,70,0.55)" -stroke none -draw "roundrectangle 1051,1 1153,103 10,10"
  -fill none -stroke "rgb(220,40,40)" -strokewidth 4 -draw "circle 1102,52 1102,88"
  -stroke none -fill "rgb(230,40,40)" -pointsize 40 -annotate +1082+67 "済"
  -fill "rgb(255,240,200)" -stroke "rgb(150,100,40)" -strokewidth 1 -draw "circle 1068,131 1068,138")

# The maps: a town (map 1) and the school (map 2), each with a marked spot at
# every destination of its table, under where its icon's ring is drawn.
samplegame_picture(system map_base01.png
  -size 800x600 "gradient:rgb(214,232,200)-rgb(188,214,176)"
  -fill "rgb(150,196,236)" -draw "polygon 560,600 620,380 720,300 800,280 800,600"
  -fill none -stroke "rgb(250,250,240)" -strokewidth 14
  -draw "polyline 0,470 200,450 346,470 520,500 800,430"
  -draw "polyline 146,600 146,450 333,210 481,90 481,0"
  -draw "line 333,210 481,290" -draw "line 481,290 520,500"
  -stroke "rgb(140,150,130)" -strokewidth 1
  -fill "rgb(236,214,180)" -draw "rectangle 60,300 200,380" -draw "rectangle 600,120 740,220"
  -fill "rgb(210,226,250)" -draw "rectangle 230,60 330,130" -draw "rectangle 380,340 470,410"
  -fill "rgba(255,255,255,0.55)" -stroke "rgb(200,80,60)" -strokewidth 2
  -draw "circle 146,442 146,480" -draw "circle 481,282 481,320" -draw "circle 333,202 333,240"
  -draw "circle 481,68 481,106" -draw "circle 346,464 346,502"
  -stroke none -fill "rgb(60,60,50)" -font @FONT@ -pointsize 15
  -annotate +120+510 "駅前" -annotate +530+290 "公園" -annotate +380+200 "商店街"
  -annotate +530+80 "神社" -annotate +320+545 "河川敷"
  -fill "rgba(255,255,255,0.85)" -draw "roundrectangle 600,20 780,64 8,8"
  -fill "rgb(40,60,40)" -pointsize 22 -annotate +640+51 "町の地図")
samplegame_picture(system map_base02.png
  -size 800x600 "gradient:rgb(232,226,210)-rgb(210,200,182)"
  -fill "rgb(246,240,228)" -stroke "rgb(120,110,96)" -strokewidth 3
  -draw "rectangle 150,0 640,140" -draw "rectangle 200,140 620,360" -draw "rectangle 120,240 300,380"
  -fill "rgb(190,214,170)" -strokewidth 1 -draw "rectangle 480,200 620,340"
  -fill "rgb(220,200,160)" -draw "roundrectangle 60,420 540,580 30,30"
  -fill none -stroke "rgb(250,246,236)" -strokewidth 3 -draw "ellipse 300,500 180,55 0,360"
  -fill none -stroke "rgb(160,150,130)" -strokewidth 1
  -draw "line 150,70 640,70" -draw "line 300,140 300,360" -draw "line 420,140 420,360"
  -fill "rgba(255,255,255,0.55)" -stroke "rgb(60,90,190)" -strokewidth 2
  -draw "circle 339,59 339,97" -draw "circle 450,37 450,75" -draw "circle 285,189 285,227"
  -draw "circle 385,210 385,248" -draw "circle 545,270 545,308" -draw "circle 215,293 215,331"
  -stroke none -fill "rgb(50,50,60)" -font @FONT@ -pointsize 15
  -annotate +318+122 "教室" -annotate +498+48 "屋上" -annotate +250+252 "図書室"
  -annotate +366+272 "廊下" -annotate +560+332 "中庭" -annotate +180+356 "保健室"
  -annotate +272+505 "運動場"
  -fill "rgba(255,255,255,0.85)" -draw "roundrectangle 570,520 786,564 8,8"
  -fill "rgb(40,40,70)" -pointsize 22 -annotate +590+551 "学校の見取り図")

# Map icons 82 x 82: character c (1 to 3) in row 82 (c - 1); level l (0 to 3)
# in column 82 l, hovered at 328 + 82 l, picked (blinking) at 656 + 82 l;
# the level shown as hearts under the name; the waiting dot at (1000, 66).
set(map_characters 結衣 葵 凛)
set(map_colours "rgb(255,170,190)" "rgb(170,200,255)" "rgb(190,236,170)")
set(icon_args)
foreach(row RANGE 0 2)
  list(GET map_characters ${row} name)
  list(GET map_colours ${row} colour)
  foreach(state RANGE 0 2)
    if(state EQUAL 0)
      set(ring "rgb(90,80,90)")
      set(fill "${colour}")
    elseif(state EQUAL 1)
      set(ring "rgb(255,200,60)")
      set(fill "${colour}")
    else()
      set(ring "white")
      set(fill "rgb(255,250,220)")
    endif()
    foreach(level RANGE 0 3)
      math(EXPR x "${state} * 328 + ${level} * 82")
      math(EXPR y "${row} * 82")
      math(EXPR cx "${x} + 41")
      math(EXPR cy "${y} + 36")
      math(EXPR ry "${y} + 70")
      math(EXPR tx "${x} + 18")
      math(EXPR ty "${y} + 44")
      math(EXPR hy "${y} + 76")
      set(hearts "")
      foreach(h RANGE 1 3)
        if(h GREATER level)
          string(APPEND hearts "♡")
        else()
          string(APPEND hearts "♥")
        endif()
      endforeach()
      math(EXPR hx "${x} + 20")
      list(APPEND icon_args -fill "${fill}" -stroke "${ring}" -strokewidth 3
        -draw "circle ${cx},${cy} ${cx},${ry}"
        -stroke none -fill "rgb(50,30,40)" -pointsize 18 -annotate +${tx}+${ty} "${name}"
        -fill "rgb(220,40,90)" -pointsize 13 -annotate +${hx}+${hy} "${hearts}")
    endforeach()
  endforeach()
endforeach()
samplegame_picture(system map_p.png
  -size 1017x246 xc:none -font @FONT@ ${icon_args}
  -fill "rgb(255,240,200)" -stroke "rgb(150,100,40)" -strokewidth 1 -draw "circle 1008,77 1008,84")
