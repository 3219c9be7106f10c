# The screens that frame the story: the maker's logo and the caution notice
# of the start-up, the title's base and its button sheet. Included by
# pictures.cmake (its colours ink, dim, panel, edge and lit are set there).
# The full-frame pictures are 24-bit bitmaps (".bmp").

# The maker's logo (800 x 600): a sun rising over a line, the studio's name.
samplegame_picture(system logo.bmp
  -size 800x600 "gradient:rgb(255,255,255)-rgb(244,240,232)"
  -fill "rgb(248,176,96)" -draw "path 'M 344,262 A 56,56 0 0,1 456,262 Z'"
  -fill "rgb(240,150,80)" -draw "rectangle 300,262 500,265"
  -stroke "rgb(248,196,140)" -strokewidth 3
  -draw "line 400,190 400,168" -draw "line 348,212 333,197" -draw "line 452,212 467,197"
  -draw "line 326,262 304,262" -draw "line 474,262 496,262" -stroke none
  -fill "rgb(70,64,88)" -font @FONT@ -pointsize 34 -annotate +258+330 "STUDIO HAKUMEI"
  -fill "rgb(150,140,160)" -pointsize 18 -annotate +361+364 "薄明工房")

# The caution notice (800 x 600), shown over the logo.
samplegame_picture(system caution02.bmp
  -size 800x600 "gradient:rgb(14,18,40)-rgb(4,6,16)"
  -fill "${lit}" -font @FONT@ -pointsize 22 -annotate +362+196 "ご注意"
  -fill "rgba(196,208,255,0.6)" -draw "rectangle 150,214 650,215"
  -fill "${ink}" -pointsize 17
  -annotate +150+262 "この物語はフィクションです。"
  -annotate +150+292 "登場する人物・団体・名称などは架空のものであり、"
  -annotate +150+322 "実在のものとは関係ありません。"
  -annotate +150+372 "ゲームを遊ぶときは、部屋を明るくして"
  -annotate +150+402 "画面から離れてお楽しみください。"
  -fill "${dim}" -pointsize 13 -annotate +150+470 "This story is fiction. Please play in a well-lit room.")

# The title's base (800 x 600): a dawn sky over hills, the title on the left
# and a panel behind the five buttons, which lie in steps from (610, 281)
# down to (498, 461), 45 rows apart, with their marker 40 to their left.
samplegame_picture(system title_base.bmp
  -size 800x600 "gradient:rgb(28,36,92)-rgb(252,196,160)"
  -fill "rgba(255,236,196,0.85)" -draw "circle 230,420 230,360"
  -fill "rgba(255,246,226,0.35)" -draw "circle 230,420 230,330"
  -fill "rgb(40,46,90)" -draw "ellipse 160,560 420,120 180,360"
  -fill "rgb(54,58,104)" -draw "ellipse 620,600 460,150 180,360"
  -fill "rgba(255,255,255,0.9)" -draw "circle 120,90 120,92" -draw "circle 320,60 320,61"
  -draw "circle 520,110 520,111" -draw "circle 700,50 700,52" -draw "circle 40,262 40,263"
  -fill "rgba(255,250,240,0.95)" -font @FONT@ -pointsize 64 -annotate +60+170 "DAWN LACE"
  -fill "rgba(255,232,200,0.95)" -pointsize 22 -annotate +64+212 "― 夜明けを編む物語 ―"
  -fill "rgba(10,14,40,0.35)" -stroke "rgba(255,236,200,0.45)" -strokewidth 1
  -draw "roundrectangle 440,262 760,508 14,14" -stroke none
  -fill "rgba(255,240,220,0.8)" -pointsize 12 -annotate +24+586 "© STUDIO HAKUMEI")

# The title's buttons (246 x 189): for button i (1-5) its normal picture at
# (0, 27 (i - 1)) and its lit picture at (135, 27 (i - 1)), 111 x 27 each;
# the marker at (0, 135), 35 x 27; the extras button while locked at
# (0, 162).
set(title_labels "NEW GAME" "LOAD" "CONFIG" "EXTRA" "EXIT")
set(title_label_x 22 38 32 34 39)
set(title_draws)
foreach(i RANGE 0 4)
  list(GET title_labels ${i} label)
  list(GET title_label_x ${i} x)
  math(EXPR top "27 * ${i}")
  math(EXPR bottom "${top} + 26")
  math(EXPR base "${top} + 19")
  math(EXPR lx "135 + ${x}")
  list(APPEND title_draws
    -fill "rgba(14,22,58,0.78)" -stroke "${edge}" -strokewidth 1 -draw "roundrectangle 0,${top} 110,${bottom} 8,8"
    -fill "rgba(240,176,64,0.95)" -stroke "rgb(255,236,180)" -draw "roundrectangle 135,${top} 245,${bottom} 8,8"
    -stroke none -fill "${ink}" -annotate +${x}+${base} "${label}"
    -fill "rgb(48,24,0)" -annotate +${lx}+${base} "${label}")
endforeach()
samplegame_picture(system title_p.png
  -size 246x189 xc:none -font @FONT@ -pointsize 14
  ${title_draws}
  -fill "${lit}" -draw "polygon 6,139 30,148 6,157" -fill "rgba(255,214,120,0.45)" -draw "circle 28,148 28,152"
  -fill "rgba(30,34,60,0.60)" -stroke "rgba(140,146,180,0.6)" -strokewidth 1 -draw "roundrectangle 0,162 110,188 8,8"
  -stroke none -fill "rgba(150,156,186,0.8)" -annotate +34+181 "EXTRA")
