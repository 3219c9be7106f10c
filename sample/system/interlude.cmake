# The pictures of the interludes: the phone and its mails, the message image
# on its band, and the eye-catches of a new day and of a new time of day.
# Included by pictures.cmake (its colours ink, dim, panel, edge and lit are
# set there). The two eye-catch screens are 24-bit bitmaps (".bmp": the
# picture helper writes those names as BMP).

# The phone (259 x 494): it rests at (495, 52), its mail (229 x 253) at
# (511, 155), that is 16, 103 inside the phone's screen.
samplegame_picture(system tel_base.png
  -size 259x494 xc:none
  -fill "rgb(36,38,48)" -stroke "rgb(150,156,176)" -strokewidth 3 -draw "roundrectangle 2,2 256,491 30,30"
  -fill "rgb(16,18,26)" -stroke none -draw "roundrectangle 14,96 244,416 8,8"
  -fill "rgb(90,96,120)" -draw "roundrectangle 104,40 154,48 4,4" -draw "circle 129,452 129,470")

# mail_picture(NAME SENDER LINE1 LINE2): a mail screen, a title bar over the
# sender and two lines of text.
function(mail_picture name sender line1 line2)
  samplegame_picture(system ${name}
    -size 229x253 "gradient:rgb(250,252,255)-rgb(214,226,250)"
    -fill "rgb(60,100,200)" -draw "rectangle 0,0 228,30"
    -fill white -font @FONT@ -pointsize 15 -annotate +10+21 "新着メール"
    -fill "rgb(120,130,160)" -draw "line 10,66 218,66"
    -fill "rgb(30,36,60)" -pointsize 14 -annotate +10+56 "From: ${sender}"
    -annotate +10+90 "${line1}" -annotate +10+112 "${line2}")
endfunction()
mail_picture(mail000.png "結衣" "放課後、屋上で" "待ってるね。")
mail_picture(mail001.png "圭" "ノート貸して！" "明日返すから。")
mail_picture(mail002.png "凛" "雨、降ってきたね。" "傘持ってる？")

# The message image's band (800 x 168 at (0, 132)): a dark band, lighter
# towards its edges, with two thin rules.
samplegame_picture(system message_obi.png
  -size 800x168 xc:none
  -fill "rgba(8,12,36,0.40)" -draw "rectangle 0,8 799,159"
  -fill "rgba(8,12,36,0.55)" -draw "rectangle 0,18 799,149"
  -fill "rgba(8,12,36,0.70)" -draw "rectangle 0,26 799,141"
  -fill "${edge}" -draw "rectangle 0,26 799,26" -draw "rectangle 0,141 799,141")
# The message image (523 x 114), resting at (152, 159) on the band.
samplegame_picture(system message000.png
  -size 523x114 xc:none
  -fill "${ink}" -font @FONT@ -pointsize 40 -annotate +24+62 "――その日、春が来た。"
  -fill "${dim}" -pointsize 16 -annotate +300+98 "Chapter 1  はじまりの朝")

# The eye-catch screens (800 x 600). The line unrolls at (139, 311), the
# strip drops under it from y 323, the date sits above them.
samplegame_picture(system eye_day.bmp
  -size 800x600 "gradient:rgb(255,244,226)-rgb(206,222,250)"
  -fill "rgba(255,255,255,0.55)" -draw "circle 640,120 640,250" -draw "circle 120,500 120,580"
  -fill "rgba(150,176,230,0.30)" -draw "circle 700,520 700,600"
  -fill "rgb(120,136,190)" -font @FONT@ -pointsize 18 -annotate +40+56 "NEW DAY")
samplegame_picture(system eye_time.bmp
  -size 800x600 "gradient:rgb(40,50,104)-rgb(238,170,128)"
  -fill "rgba(255,255,255,0.18)" -draw "circle 160,130 160,200" -draw "circle 660,460 660,560"
  -fill "rgba(255,240,220,0.85)" -font @FONT@ -pointsize 18 -annotate +40+56 "TIME")
# The line (526 x 16 at y 2) and the strip (526 x 16 at y 238).
samplegame_picture(system eye_line.png
  -size 526x254 xc:none
  -fill "rgba(90,110,190,0.95)" -draw "rectangle 0,8 525,10"
  -fill "rgb(255,214,120)" -draw "circle 520,9 520,14"
  -fill "rgba(30,40,90,0.80)" -draw "rectangle 0,238 525,253"
  -fill "${ink}" -font @FONT@ -pointsize 12 -annotate +12+250 "Dawnlace  ·  a story of one spring")
# Day labels 62 x 22, label l at y 22 l - 6 (l = 1-3).
samplegame_picture(system eye_day_p.png
  -size 62x82 xc:none -fill "rgb(60,76,140)" -font @FONT@ -pointsize 18
  -annotate +4+34 "月曜日" -annotate +4+56 "火曜日" -annotate +4+78 "水曜日")
# Day cells 215 x 69 of picture 1 (April): cell c at column (c - 1) / 16,
# row (c - 1) mod 16; 32 cells, April 1 to May 2.
set(cells)
foreach(cell RANGE 1 32)
  math(EXPR index "${cell} - 1")
  math(EXPR x "(${index} / 16) * 215 + 14")
  math(EXPR y "(${index} % 16) * 69 + 52")
  if(cell LESS_EQUAL 30)
    set(date "4月${cell}日")
  else()
    math(EXPR day "${cell} - 30")
    set(date "5月${day}日")
  endif()
  list(APPEND cells -annotate +${x}+${y} "${date}")
endforeach()
samplegame_picture(system eye_01.png
  -size 430x1104 xc:none -fill "rgb(40,52,110)" -font @FONT@ -pointsize 40 ${cells})
# Time labels 216 x 74 (morning, noon, after school, night), a dot 18 x 40
# at (216, 0) and the mark 50 x 52 at (234, 0).
samplegame_picture(system eye_time_p.png
  -size 284x296 xc:none -fill "rgb(255,246,230)" -font @FONT@ -pointsize 48
  -annotate +20+56 "朝" -annotate +20+130 "昼" -annotate +20+204 "放課後" -annotate +20+278 "夜"
  -draw "circle 225,30 225,35"
  -fill "rgb(255,214,120)" -draw "polygon 244,8 278,26 244,44")
