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
# Menu sheet: a button's picture is at x = its left - 24; highlights at y 0,
# the lit skip and auto marks at y 23.
samplegame_picture(system win_menu.png
  -size 660x46 xc:none -fill "${lit}" -font @FONT@ -pointsize 12
  -annotate +4+13 "SKIP" -annotate +50+13 "AUTO" -annotate +104+13 "Q.SAVE"
  -annotate +176+13 "Q.LOAD" -annotate +248+13 "SAVE" -annotate +302+13 "LOAD"
  -annotate +353+13 "CONFIG" -annotate +423+13 "BACKLOG" -annotate +509+13 "EXIT"
  -annotate +566+14 "♪" -annotate +603+13 "×"
  -fill "rgb(120,255,190)" -annotate +4+36 "SKIP" -annotate +50+36 "AUTO")
# Name window at (0, 390) above the message window.
samplegame_picture(system name_win.png
  -size 200x46 xc:none
  -fill "${panel}" -stroke "${edge}" -strokewidth 2 -draw "roundrectangle 1,1 198,62 10,10")
# Speaker plates, 159 x 30 each, one every 32 rows.
samplegame_picture(system name.png
  -size 159x256 xc:none -fill "${ink}" -font @FONT@ -pointsize 20
  -annotate +14+23 "湊" -annotate +14+55 "結衣" -annotate +14+87 "先生"
  -annotate +14+119 "店長" -annotate +14+151 "母" -annotate +14+183 "???"
  -annotate +14+215 "アナウンス" -annotate +14+247 "少女")
# Click-wait icon: three 35 x 35 pieces side by side.
samplegame_picture(system click_wait.png
  -size 105x35 xc:none -fill "${lit}" -stroke none
  -draw "polygon 10,12 25,12 17,24" -draw "circle 52,18 52,24" -draw "circle 87,18 87,21")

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

# The phone (259 x 494), its mail screen (229 x 253) and its mark (38 x 28).
samplegame_picture(system tel_base.png
  -size 259x494 xc:none
  -fill "rgb(36,38,48)" -stroke "rgb(150,156,176)" -strokewidth 3 -draw "roundrectangle 2,2 256,491 30,30"
  -fill "rgb(16,18,26)" -stroke none -draw "roundrectangle 14,96 244,416 8,8"
  -fill "rgb(90,96,120)" -draw "roundrectangle 104,40 154,48 4,4" -draw "circle 129,452 129,470")
samplegame_picture(system mail000.png
  -size 229x253 "gradient:rgb(250,252,255)-rgb(214,226,250)"
  -fill "rgb(60,100,200)" -draw "rectangle 0,0 228,30"
  -fill white -font @FONT@ -pointsize 15 -annotate +10+21 "新着メール"
  -fill "rgb(30,36,60)" -pointsize 14 -annotate +10+56 "From: 結衣"
  -annotate +10+90 "放課後、屋上で" -annotate +10+112 "待ってるね。")
samplegame_picture(system Tel_Parts.png
  -size 38x28 xc:none
  -fill "rgb(250,250,255)" -stroke "rgb(60,100,200)" -strokewidth 2 -draw "rectangle 2,4 35,25"
  -fill none -draw "polyline 2,4 19,17 35,4")

# Choice panels 242 x 164: plain at y 0, hovered at 164, chosen at 328; a
# sparkle 11 x 11 at (0, 500).
samplegame_picture(system select_p.png
  -size 242x511 xc:none
  -fill "${panel}" -stroke "${edge}" -strokewidth 2 -draw "roundrectangle 2,2 239,161 14,14"
  -fill "rgba(60,84,170,0.90)" -stroke "${lit}" -draw "roundrectangle 2,166 239,325 14,14"
  -fill "rgba(240,200,110,0.95)" -stroke white -draw "roundrectangle 2,330 239,489 14,14"
  -fill white -stroke none -draw "polygon 5,0 6,4 10,5 6,6 5,10 4,6 0,5 4,4")

# Effect sheet: marks and symbols the scene's effect sprites take their
# pieces from, scattered over every part of the sheet.
set(marks)
set(symbols "!" "?" "♪" "♥" "…" "★" "!?")
set(index 0)
foreach(y RANGE 40 620 58)
  foreach(x RANGE 8 1000 62)
    math(EXPR pick "${index} % 7")
    list(GET symbols ${pick} symbol)
    list(APPEND marks -annotate +${x}+${y} "${symbol}")
    math(EXPR index "${index} + 1")
  endforeach()
endforeach()
samplegame_picture(system t_icon_cg.png
  -size 1024x640 xc:none -fill "rgb(255,236,160)" -stroke "rgb(120,70,20)" -strokewidth 1
  -font @FONT@ -pointsize 40 ${marks})
