# The pictures of the sample game's "system" folder: the message window and
# its parts, the time panel, the phone, the choice panels, the effect sheet
# and the quit confirmation. Drawn by tools/samplegame with ImageMagick; each
# is sized for every rectangle the game takes from it (frame 800 x 600).

set(ink "rgb(236,240,255)")
set(dim "rgb(170,182,230)")
set(panel "rgba(14,22,58,0.86)")
set(edge "rgb(196,208,255)")
set(lit "rgb(255,214,120)")

# Quit confirmation, centred on the frame at (210, 200): its two buttons lie
# at (275, 304) and (427, 304) of the frame, 116 x 38 each.
samplegame_picture(system asExit.png
  -size 380x200 xc:none
  -fill "${panel}" -stroke "${edge}" -strokewidth 2 -draw "roundrectangle 1,1 378,198 16,16"
  -fill "rgba(60,80,160,0.90)" -stroke "${dim}" -strokewidth 1
  -draw "roundrectangle 65,104 180,141 7,7" -draw "roundrectangle 217,104 332,141 7,7"
  -stroke none -fill "${ink}" -font @FONT@ -pointsize 21 -annotate +74+62 "ゲームを終了しますか？"
  -pointsize 18 -annotate +105+130 "はい" -annotate +248+130 "いいえ")
# The same two buttons lit, side by side: the first at x 0, the second at 116.
samplegame_picture(system asExit_p.png
  -size 232x38 xc:none
  -fill "rgba(240,176,64,0.96)" -stroke "rgb(255,236,180)" -strokewidth 1
  -draw "roundrectangle 0,0 115,37 7,7" -draw "roundrectangle 116,0 231,37 7,7"
  -stroke none -fill "rgb(48,24,0)" -font @FONT@ -pointsize 18
  -annotate +40+26 "はい" -annotate +147+26 "いいえ")

# Message window at (0, 436); its menu labels lie at y 570-591 of the frame.
samplegame_picture(system window.png
  -size 800x164 "gradient:rgba(20,30,76,0.80)-rgba(6,10,32,0.93)"
  -fill none -stroke "${edge}" -strokewidth 2 -draw "roundrectangle 6,4 793,159 12,12"
  -stroke none -fill "${dim}" -font @FONT@ -pointsize 12
  -annotate +28+149 "SKIP" -annotate +74+149 "AUTO" -annotate +128+149 "Q.SAVE"
  -annotate +200+149 "Q.LOAD" -annotate +272+149 "SAVE" -annotate +326+149 "LOAD"
  -annotate +377+149 "CONFIG" -annotate +447+149 "BACKLOG" -annotate +533+149 "EXIT"
  -annotate +590+150 "♪" -annotate +627+149 "×")
# Menu sheet: a button's picture is at x = its left - 24 with the button's
# size, so its label falls on the label of system/window.png; the highlights
# (a warm lit plate, the label in full white) at y 0, the lit skip and auto
# marks (a green plate and label) at y 23.
samplegame_picture(system win_menu.png
  -size 658x41 xc:none
  -fill "rgba(255,214,120,0.30)" -stroke "${lit}" -strokewidth 1
  -draw "roundrectangle 0,0 41,17 5,5" -draw "roundrectangle 46,0 94,17 5,5" -draw "roundrectangle 100,0 165,17 5,5"
  -draw "roundrectangle 172,0 238,17 5,5" -draw "roundrectangle 244,0 291,17 5,5" -draw "roundrectangle 298,0 346,17 5,5"
  -draw "roundrectangle 349,0 412,17 5,5" -draw "roundrectangle 419,0 497,17 5,5" -draw "roundrectangle 505,0 547,17 5,5"
  -draw "roundrectangle 559,0 587,21 5,5" -draw "roundrectangle 599,0 616,17 5,5"
  -stroke none -fill "rgb(255,250,236)" -font @FONT@ -pointsize 12
  -annotate +4+15 "SKIP" -annotate +50+15 "AUTO" -annotate +104+15 "Q.SAVE" -annotate +176+15 "Q.LOAD"
  -annotate +248+15 "SAVE" -annotate +302+15 "LOAD" -annotate +353+15 "CONFIG" -annotate +423+15 "BACKLOG"
  -annotate +509+15 "EXIT" -annotate +566+16 "♪" -annotate +603+15 "×"
  -fill "rgba(96,232,170,0.28)" -stroke "rgb(120,255,190)" -strokewidth 1
  -draw "roundrectangle 0,23 41,40 5,5" -draw "roundrectangle 46,23 94,40 5,5"
  -stroke none -fill "rgb(150,255,205)"
  -annotate +4+38 "SKIP" -annotate +50+38 "AUTO")
# Name window at (0, 390) above the message window.
samplegame_picture(system name_win.png
  -size 200x46 xc:none
  -fill "${panel}" -stroke "${edge}" -strokewidth 2 -draw "roundrectangle 1,1 198,62 10,10")
# Speaker plates, 159 x 30 each, one every 32 rows (row n - 1 for speaker
# n): a dark plate with a lit bar and the name.
samplegame_picture(system name.png
  -size 159x478 xc:none
  -fill "rgba(22,32,84,0.92)" -stroke "${edge}" -strokewidth 1
  -draw "roundrectangle 0,0 158,29 8,8" -draw "roundrectangle 0,32 158,61 8,8" -draw "roundrectangle 0,64 158,93 8,8"
  -draw "roundrectangle 0,96 158,125 8,8" -draw "roundrectangle 0,128 158,157 8,8" -draw "roundrectangle 0,160 158,189 8,8"
  -draw "roundrectangle 0,192 158,221 8,8" -draw "roundrectangle 0,224 158,253 8,8" -draw "roundrectangle 0,256 158,285 8,8"
  -draw "roundrectangle 0,288 158,317 8,8" -draw "roundrectangle 0,320 158,349 8,8" -draw "roundrectangle 0,352 158,381 8,8"
  -draw "roundrectangle 0,384 158,413 8,8" -draw "roundrectangle 0,416 158,445 8,8" -draw "roundrectangle 0,448 158,477 8,8"
  -stroke none -fill "${lit}"
  -draw "roundrectangle 8,7 11,22 1,1" -draw "roundrectangle 8,39 11,54 1,1" -draw "roundrectangle 8,71 11,86 1,1"
  -draw "roundrectangle 8,103 11,118 1,1" -draw "roundrectangle 8,135 11,150 1,1" -draw "roundrectangle 8,167 11,182 1,1"
  -draw "roundrectangle 8,199 11,214 1,1" -draw "roundrectangle 8,231 11,246 1,1" -draw "roundrectangle 8,263 11,278 1,1"
  -draw "roundrectangle 8,295 11,310 1,1" -draw "roundrectangle 8,327 11,342 1,1" -draw "roundrectangle 8,359 11,374 1,1"
  -draw "roundrectangle 8,391 11,406 1,1" -draw "roundrectangle 8,423 11,438 1,1" -draw "roundrectangle 8,455 11,470 1,1"
  -fill "${ink}" -font @FONT@ -pointsize 20
  -annotate +22+22 "湊" -annotate +22+54 "結衣" -annotate +22+86 "先生"
  -annotate +22+118 "店長" -annotate +22+150 "母" -annotate +22+182 "アナウンス"
  -annotate +22+214 "少女" -annotate +22+246 "葵" -annotate +22+278 "圭"
  -annotate +22+310 "凛" -annotate +22+342 "拓海" -annotate +22+374 "駅員"
  -annotate +22+406 "父" -annotate +22+438 "少年" -annotate +22+470 "Mika")
# Click-wait icon: three 35 x 35 pieces drawn over one another at the
# lower right of the window as the blink steps, the first on top: a falling
# arrow, then a ring round it, then four sparkles round the ring.
samplegame_picture(system click_wait.png
  -size 105x35 xc:none -fill "${lit}" -stroke none
  -draw "polygon 10,14 25,14 17.5,25" -draw "rectangle 15,7 20,14"
  -fill none -stroke "rgba(255,214,120,0.75)" -strokewidth 2 -draw "circle 52.5,16.5 52.5,29"
  -fill "rgb(255,244,200)" -stroke none
  -draw "polygon 76,2 77.2,5.8 81,7 77.2,8.2 76,12 74.8,8.2 71,7 74.8,5.8"
  -draw "polygon 98,2 99.2,5.8 103,7 99.2,8.2 98,12 96.8,8.2 93,7 96.8,5.8"
  -draw "polygon 76,22 77.2,25.8 81,27 77.2,28.2 76,32 74.8,28.2 71,27 74.8,25.8"
  -draw "polygon 98,22 99.2,25.8 103,27 99.2,28.2 98,32 96.8,28.2 93,27 96.8,25.8")

# Time panel: the panel 152 x 157 at (0, 0) and a strip 140 x 23 at y 158.
samplegame_picture(system time_base.png
  -size 152x181 xc:none
  -fill "${panel}" -stroke "${edge}" -strokewidth 2 -draw "roundrectangle 1,1 150,155 10,10"
  -fill "rgba(40,56,120,0.9)" -stroke none -draw "rectangle 0,158 139,180")
# Times of day, 168 x 58 a row.
samplegame_picture(system time_zone.png
  -size 168x232 xc:none -fill "${ink}" -font @FONT@ -pointsize 30
  -annotate +12+40 "朝" -annotate +12+98 "昼" -annotate +12+156 "夕方" -annotate +12+214 "夜")
# Days: column by day (6 to 12), row by month (April to July), 112 x 19.
set(days)
foreach(row RANGE 0 3)
  math(EXPR month "${row} + 4")
  foreach(column RANGE 0 6)
    math(EXPR day "${column} + 6")
    math(EXPR x "${column} * 112 + 8")
    math(EXPR y "${row} * 19 + 15")
    list(APPEND days -annotate +${x}+${y} "${month}月${day}日")
  endforeach()
endforeach()
samplegame_picture(system day.png
  -size 784x76 xc:none -fill "${ink}" -font @FONT@ -pointsize 15 ${days})
# Places, 159 x 23 a row: one row for each of the 32 place backgrounds
# "bg01" ... "bg32".
set(place_names 教室 屋上 図書室 商店街 駅前 公園 自宅 海辺 廊下 体育館 音楽室 保健室
  職員室 中庭 校門 通学路 喫茶店 本屋 神社 河川敷 病院 駅のホーム 電車の中 バス停
  展望台 水族館 遊園地 花火会場 夜の公園 旧校舎 港 丘の上)
set(places)
set(row 0)
foreach(place IN LISTS place_names)
  math(EXPR y "${row} * 23 + 18")
  list(APPEND places -annotate +6+${y} "${place}")
  math(EXPR row "${row} + 1")
endforeach()
samplegame_picture(system place.png
  -size 159x736 xc:none -fill "${ink}" -font @FONT@ -pointsize 17 ${places})

# The phone's mark (38 x 28); the phone and its mails are in interlude.cmake.
samplegame_picture(system Tel_Parts.png
  -size 38x28 xc:none
  -fill "rgb(250,250,255)" -stroke "rgb(60,100,200)" -strokewidth 2 -draw "rectangle 2,4 35,25"
  -fill none -draw "polyline 2,4 19,17 35,4")

# Effect sheet 892 x 918: every piece an effect kind takes from it, each a
# small icon labelled "kind:row" in its top-left corner; the rows of the
# kinds that step through frames lie one under the other, and the two speech
# balloons (opening from their bottom-left and bottom-right corners) carry
# the kinds that use them. Kinds 2, 28 and 29 share a piece; the star of
# kind 33 sits on the last row of kind 31.
set(sheet_ink "rgb(44,26,10)")
set(sheet_label "rgb(24,24,70)")
set(sheet_args)
# effect_piece(X Y W H COLOUR SYMBOL SIZE LABEL): a rounded icon W x H at
# (X, Y), the symbol roughly in its middle.
macro(effect_piece x y w h colour symbol size label)
  math(EXPR _x2 "${x} + ${w} - 1")
  math(EXPR _y2 "${y} + ${h} - 1")
  math(EXPR _sx "${x} + ${w} / 2 - ${size} * 3 / 10")
  math(EXPR _sy "${y} + ${h} / 2 + ${size} * 4 / 10")
  math(EXPR _lx "${x} + 2")
  math(EXPR _ly "${y} + 8")
  list(APPEND sheet_args -fill "${colour}" -stroke "rgb(90,60,30)" -strokewidth 1
    -draw "roundrectangle ${x},${y} ${_x2},${_y2} 4,4"
    -stroke none -fill "${sheet_ink}" -pointsize ${size} -annotate +${_sx}+${_sy} "${symbol}"
    -fill "${sheet_label}" -pointsize 7 -annotate +${_lx}+${_ly} "${label}")
endmacro()
# effect_strip(KIND X FIRST-Y STEP W H COLOUR SIZE SYMBOLS...): one icon a row.
function(effect_strip kind x y step w h colour size)
  set(row 0)
  foreach(symbol IN LISTS ARGN)
    math(EXPR top "${y} + ${row} * ${step}")
    effect_piece(${x} ${top} ${w} ${h} "${colour}" "${symbol}" ${size} "${kind}:${row}")
    math(EXPR row "${row} + 1")
  endforeach()
  set(sheet_args ${sheet_args} PARENT_SCOPE)
endfunction()
# effect_balloon(X Y TAIL-X LABEL): a speech balloon 146 x 122 at (X, Y)
# whose tail reaches the bottom corner at TAIL-X.
macro(effect_balloon x y tail label)
  math(EXPR _cx "${x} + 73")
  math(EXPR _cy "${y} + 50")
  math(EXPR _ex "${x} + 143")
  math(EXPR _ty "${y} + 119")
  math(EXPR _t1 "${x} + 50")
  math(EXPR _t2 "${x} + 96")
  math(EXPR _by "${y} + 86")
  math(EXPR _lx "${x} + 24")
  math(EXPR _ly "${y} + 54")
  list(APPEND sheet_args -fill "rgba(255,255,250,0.97)" -stroke "rgb(70,70,110)" -strokewidth 2
    -draw "polygon ${_t1},${_by} ${tail},${_ty} ${_t2},${_by}"
    -draw "ellipse ${_cx},${_cy} 70,47 0,360"
    -stroke none -draw "polygon ${_t1},${_by} ${tail},${_ty} ${_t2},${_by}"
    -fill "${sheet_label}" -pointsize 9 -annotate +${_lx}+${_ly} "${label}")
endmacro()

effect_balloon(424 248 430 "balloon 3 5 7 31 34")
effect_balloon(424 120 563 "balloon 4 6 8 32 35")
effect_strip(0 0 0 59 80 59 "rgb(255,214,120)" 34 "!" "!!" "!!!")
effect_strip(1 700 0 59 82 59 "rgb(255,190,150)" 34 "?" "??" "?!")
effect_strip(9 584 0 78 84 78 "rgb(190,230,255)" 40 "♪" "♫" "♪")
effect_strip(10 808 0 78 84 78 "rgb(210,200,255)" 40 "♫" "♪" "♫")
effect_strip(19 254 0 111 54 106 "rgb(200,240,200)" 36 "↑" "↓" "↑")
effect_strip(30 0 510 136 216 136 "rgb(255,232,200)" 60 "ZZ" "Zz" "zz")
effect_strip(31 8 190 83 74 82 "rgb(255,240,150)" 40 "♥" "♡" "♥")
effect_strip(32 540 610 82 74 82 "rgb(220,240,255)" 40 "…" "‥" "…")
effect_strip(34 172 291 64 78 64 "rgb(255,220,235)" 36 "★" "☆" "★")
effect_piece(88 44 36 46 "rgba(255,200,120,0.95)" "!" 26 "2 28 29")
effect_piece(135 203 26 76 "rgb(255,220,160)" "!" 40 "3 4:0")
effect_piece(174 0 62 64 "rgb(255,240,180)" "♪" 36 "5:0")
effect_piece(174 140 62 64 "rgb(230,240,255)" "?" 36 "6:0")
effect_piece(320 0 58 72 "rgb(255,210,220)" "♥" 36 "7:0")
effect_piece(320 178 58 72 "rgb(220,255,220)" "…" 36 "8:0")
effect_piece(772 442 66 54 "rgb(200,230,255)" "〃" 30 "11:0")
effect_piece(580 442 66 54 "rgb(200,230,255)" "〃" 30 "12:0")
effect_piece(515 464 42 48 "rgb(255,170,150)" "＃" 30 "13:0")
effect_piece(390 398 42 48 "rgb(255,200,120)" "※" 30 "14:0")
effect_piece(334 278 18 32 "rgb(170,210,255)" "'" 20 "15")
effect_piece(428 0 58 44 "rgb(255,180,200)" "♥" 30 "16 17:0")
effect_piece(362 246 58 102 "rgb(250,240,210)" "≡" 40 "18:0")
effect_piece(340 602 40 42 "rgb(255,200,230)" "♡" 28 "20:0")
effect_piece(340 646 40 42 "rgb(255,200,230)" "♡" 28 "21:0")
effect_piece(340 532 66 64 "rgb(230,220,255)" "♪" 40 "22:0")
effect_piece(274 532 66 64 "rgb(230,220,255)" "♫" 40 "23:0")
effect_piece(394 12 16 32 "rgb(210,250,210)" "~" 16 "24")
effect_piece(394 130 16 32 "rgb(210,250,210)" "~" 16 "25")
effect_piece(92 300 26 46 "rgb(255,250,160)" "!" 30 "26:0")
effect_piece(92 254 26 46 "rgb(255,250,160)" "?" 30 "27:0")
effect_piece(20 390 38 38 "rgb(255,236,120)" "★" 26 "33:0")
samplegame_picture(system t_icon_cg.png
  -size 892x918 xc:none -font @FONT@ ${sheet_args})

include(${CMAKE_CURRENT_LIST_DIR}/choice.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/interlude.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/topicmap.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/save.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/config.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/title.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/music.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/replay.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/exit.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/credits.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/gallery.cmake)
