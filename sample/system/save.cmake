# The save and load screens and the quick save and quick load dialogs
# (included from pictures.cmake; its colours ink, dim, panel, edge and lit
# are set). The two screens' bases are full-frame 24-bit bitmaps; their
# sheets and the dialogs' sheets are PNG with transparency.
#
# Both screens put their ten slots (148 x 102) in steps on the right, the
# page buttons (33 x 33) in a column at x 95 from y 207, the back button
# (53 x 41) at (738, 551), and the hovered slot's date (y 476, from x 316)
# and caption (316, 515) in a panel under the slots. In a slot the game
# draws the slot's number strip at (1, 5) and its thumbnail at (21, 6).

set(save_slot_x 636 480 636 324 480 636 168 324 480 636)
set(save_slot_y 16 126 126 236 236 236 346 346 346 346)

# save_base(NAME TITLE KANA HINT TOP BOTTOM FILL ACCENT): an 800 x 600 base:
# a gradient from TOP to BOTTOM, the title, the empty slots, the page
# buttons 1-10, the back button and the date and caption panel; slot and
# button faces in FILL, their edges and the title's rule in ACCENT.
function(save_base name title kana hint top bottom fill accent)
  set(slots)
  foreach(i RANGE 0 9)
    list(GET save_slot_x ${i} l)
    list(GET save_slot_y ${i} t)
    math(EXPR r "${l} + 147")
    math(EXPR b "${t} + 101")
    math(EXPR sl "${l} + 1")
    math(EXPR st "${t} + 5")
    math(EXPR sr "${l} + 19")
    math(EXPR sb "${t} + 96")
    math(EXPR wl "${l} + 21")
    math(EXPR wt "${t} + 6")
    math(EXPR wr "${l} + 140")
    math(EXPR wb "${t} + 95")
    math(EXPR tx "${l} + 60")
    math(EXPR ty "${t} + 55")
    list(APPEND slots
      -fill "rgba(0,0,0,0.35)" -stroke none -draw "roundrectangle ${sl},${st} ${r},${b} 8,8"
      -fill "${fill}" -stroke "${accent}" -strokewidth 1 -draw "roundrectangle ${l},${t} ${r},${b} 8,8"
      -fill "rgba(255,255,255,0.06)" -stroke none -draw "rectangle ${sl},${st} ${sr},${sb}"
      -fill "rgb(10,12,26)" -stroke "rgba(255,255,255,0.18)" -draw "rectangle ${wl},${wt} ${wr},${wb}"
      -stroke none -fill "rgba(200,210,240,0.45)" -pointsize 12 -annotate +${tx}+${ty} "NO DATA")
  endforeach()
  set(pages)
  foreach(k RANGE 0 9)
    math(EXPR t "207 + ${k} * 34")
    math(EXPR b "${t} + 32")
    math(EXPR ty "${t} + 22")
    math(EXPR number "${k} + 1")
    set(tx 107)
    if(number GREATER 9)
      set(tx 103)
    endif()
    list(APPEND pages
      -fill "${fill}" -stroke "${accent}" -strokewidth 1 -draw "roundrectangle 95,${t} 127,${b} 6,6"
      -stroke none -fill "${ink}" -pointsize 15 -annotate +${tx}+${ty} "${number}")
  endforeach()
  samplegame_picture(system ${name}
    -size 800x600 "gradient:${top}-${bottom}"
    -fill "rgba(255,255,255,0.05)" -draw "circle 110,90 110,330" -draw "circle 300,560 300,700"
    -fill "rgba(255,255,255,0.03)" -draw "circle 520,40 520,260"
    -fill "${ink}" -font @FONT@ -pointsize 56 -annotate +40+96 "${title}"
    -fill "${accent}" -draw "rectangle 42,110 380,111"
    -fill "${dim}" -pointsize 22 -annotate +44+142 "${kana}"
    -pointsize 14 -annotate +44+172 "${hint}"
    -fill "${dim}" -pointsize 11 -annotate +96+200 "PAGE"
    ${slots} ${pages}
    -fill "${fill}" -stroke "${accent}" -strokewidth 1 -draw "roundrectangle 236,462 784,546 10,10"
    -stroke none -fill "${dim}" -pointsize 13 -annotate +250+490 "日時" -annotate +250+531 "内容"
    -fill "rgba(255,255,255,0.15)" -draw "rectangle 250,503 770,503"
    -fill "${fill}" -stroke "${accent}" -strokewidth 1 -draw "roundrectangle 738,551 790,591 8,8"
    -stroke none -fill "${ink}" -pointsize 16 -annotate +748+578 "戻る"
    -fill "${dim}" -pointsize 12 -annotate +24+588 "右クリックで戻ります")
endfunction()

save_base(save_base.bmp "SAVE" "セーブ" "保存する場所を選んでください"
  "rgb(34,48,110)" "rgb(10,14,42)" "rgba(18,26,70,0.92)" "rgb(150,170,255)")
save_base(load_base.bmp "LOAD" "ロード" "再開するデータを選んでください"
  "rgb(22,80,88)" "rgb(6,26,34)" "rgba(10,46,56,0.92)" "rgb(130,220,220)")

# dialog_parts(OUT QUESTION QUESTION-X): the confirmation dialog at
# (148, 0) of a sheet, 396 x 134, with its question and its two buttons
# (drawn at (202, 235) of the frame, the buttons fall on (275, 304) and
# (427, 304)), and the two lit buttons, 116 x 38, at (148, 136) and
# (264, 136).
macro(dialog_parts out question x)
  list(APPEND ${out}
    -fill "rgba(0,0,0,0.35)" -stroke none -draw "roundrectangle 152,6 543,133 16,16"
    -fill "${panel}" -stroke "${edge}" -strokewidth 2 -draw "roundrectangle 149,1 539,129 16,16"
    -fill "rgba(60,80,160,0.90)" -stroke "${dim}" -strokewidth 1
    -draw "roundrectangle 221,69 336,106 7,7" -draw "roundrectangle 373,69 488,106 7,7"
    -stroke none -fill "${ink}" -font @FONT@ -pointsize 20 -annotate +${x}+44 "${question}"
    -pointsize 18 -annotate +261+95 "はい" -annotate +404+95 "いいえ"
    -fill "rgba(240,176,64,0.96)" -stroke "rgb(255,236,180)" -strokewidth 1
    -draw "roundrectangle 148,136 263,173 7,7" -draw "roundrectangle 264,136 379,173 7,7"
    -stroke none -fill "rgb(48,24,0)" -annotate +188+162 "はい" -annotate +295+162 "いいえ")
endmacro()

# screen_sheet(NAME QUESTION QUESTION-X ACCENT): a screen's 544 x 279 sheet:
# the slot highlight (0, 0, 148 x 102, a lit frame), the dialog and its lit buttons, the
# back button lit (360, 236, 53 x 41), the cover that dims the thumbnails
# of the slots not hovered (390, 140, 120 x 90), and page button k hovered
# (34k, 212) and current (34k, 246), 33 x 33.
function(screen_sheet name question x accent)
  set(parts
    -fill none -stroke "rgba(255,214,120,0.40)" -strokewidth 6 -draw "roundrectangle 3,3 144,98 8,8"
    -stroke "${lit}" -strokewidth 2 -draw "roundrectangle 1,1 146,100 8,8")
  dialog_parts(parts "${question}" ${x})
  list(APPEND parts
    -fill "rgba(240,176,64,0.96)" -stroke "rgb(255,236,180)" -strokewidth 1 -draw "roundrectangle 360,236 412,276 8,8"
    -stroke none -fill "rgb(48,24,0)" -pointsize 16 -annotate +370+263 "戻る"
    -fill "rgba(6,10,30,0.50)" -draw "rectangle 390,140 509,229")
  foreach(k RANGE 0 9)
    math(EXPR l "${k} * 34")
    math(EXPR r "${l} + 32")
    math(EXPR number "${k} + 1")
    math(EXPR tx "${l} + 12")
    if(number GREATER 9)
      math(EXPR tx "${l} + 8")
    endif()
    list(APPEND parts
      -fill "rgba(255,214,120,0.35)" -stroke "${lit}" -strokewidth 1 -draw "roundrectangle ${l},212 ${r},244 6,6"
      -stroke none -fill "rgb(255,250,236)" -pointsize 15 -annotate +${tx}+234 "${number}"
      -fill "${accent}" -stroke "rgb(255,255,255)" -strokewidth 1 -draw "roundrectangle ${l},246 ${r},278 6,6"
      -stroke none -fill "rgb(10,16,40)" -annotate +${tx}+268 "${number}")
  endforeach()
  samplegame_picture(system ${name} -size 544x279 xc:none ${parts})
endfunction()

# A question of n full-width characters at 20 points starts at
# 148 + (396 - 20n) / 2.
screen_sheet(save_p.png "この場所にセーブしますか？" 216 "rgb(150,170,255)")
screen_sheet(load_p.png "このデータをロードしますか？" 206 "rgb(130,220,220)")

# The quick dialogs' 544 x 174 sheets: the dialog and its lit buttons.
function(quick_sheet name question x)
  set(parts)
  dialog_parts(parts "${question}" ${x})
  samplegame_picture(system ${name} -size 544x174 xc:none ${parts})
endfunction()
quick_sheet(q_save_p.png "クイックセーブしますか？" 226)
quick_sheet(q_load_p.png "クイックロードしますか？" 226)

# The quick dialogs' base, over the game's frame: transparent but for a
# dimmed panel round the dialog at (202, 235).
samplegame_picture(system q_save_base.png
  -size 800x600 xc:none
  -fill "rgba(0,0,10,0.25)" -draw "roundrectangle 170,205 629,399 26,26"
  -fill "rgba(0,0,10,0.35)" -draw "roundrectangle 182,217 617,387 20,20"
  -fill "${dim}" -font @FONT@ -pointsize 11 -annotate +196+232 "QUICK")

# Slot numbers: a strip of 100 labels 19 x 92, label n at x = 19n showing
# n as two digits one above the other.
set(labels)
foreach(n RANGE 0 99)
  math(EXPR l "${n} * 19")
  math(EXPR r "${l} + 18")
  math(EXPR tx "${l} + 5")
  math(EXPR rl "${l} + 4")
  math(EXPR rr "${l} + 14")
  math(EXPR tens "${n} / 10")
  math(EXPR units "${n} % 10")
  list(APPEND labels
    -fill "rgba(90,110,200,0.80)" -draw "roundrectangle ${l},0 ${r},91 5,5"
    -fill "rgb(255,250,236)" -annotate +${tx}+40 "${tens}" -annotate +${tx}+60 "${units}"
    -fill "rgba(255,255,255,0.5)" -draw "rectangle ${rl},70 ${rr},70")
endforeach()
samplegame_picture(system save_no.png
  -size 1900x92 xc:none -stroke none -font @FONT@ -pointsize 15 ${labels})

# The date's glyphs, 18 x 18: digit d at x = 18d, the date separator at
# 180, the time separator at 196.
set(glyphs)
foreach(d RANGE 0 9)
  math(EXPR x "${d} * 18 + 4")
  list(APPEND glyphs -annotate +${x}+15 "${d}")
endforeach()
samplegame_picture(system number01.png
  -size 214x18 xc:none -fill "${ink}" -font @FONT@ -pointsize 17 ${glyphs}
  -annotate +184+15 "/" -annotate +200+15 ":")

# The thumbnails of the event pictures, 120 x 90, ten to a row in the order
# of the game's event-picture list (ev01a ... ev27e, five to an event).
# The story's two event pictures are the pictures themselves, scaled; the
# others are cards in their event's colour with their number and name.
set(cards)
set(variants a b c d e)
foreach(i RANGE 0 134)
  math(EXPR event "${i} / 5 + 1")
  math(EXPR variant "${i} % 5")
  list(GET variants ${variant} letter)
  math(EXPR l "(${i} % 10) * 120")
  math(EXPR t "(${i} / 10) * 90")
  math(EXPR r "${l} + 119")
  math(EXPR b "${t} + 89")
  math(EXPR il "${l} + 4")
  math(EXPR it "${t} + 4")
  math(EXPR ir "${l} + 115")
  math(EXPR ib "${t} + 85")
  math(EXPR red "50 + (${event} * 53) % 120")
  math(EXPR green "50 + (${event} * 97) % 120")
  math(EXPR blue "80 + (${event} * 31) % 120")
  math(EXPR number "${i} + 1")
  if(number LESS 10)
    set(number "00${number}")
  elseif(number LESS 100)
    set(number "0${number}")
  endif()
  if(event LESS 10)
    set(event "0${event}")
  endif()
  math(EXPR nx "${l} + 33")
  math(EXPR ny "${t} + 52")
  math(EXPR sx "${l} + 40")
  math(EXPR sy "${t} + 76")
  list(APPEND cards
    -fill "rgb(${red},${green},${blue})" -stroke none -draw "rectangle ${l},${t} ${r},${b}"
    -fill none -stroke "rgba(255,255,255,0.5)" -strokewidth 1 -draw "rectangle ${il},${it} ${ir},${ib}"
    -stroke none -fill "rgb(255,255,255)" -pointsize 26 -annotate +${nx}+${ny} "${number}"
    -fill "rgba(255,255,255,0.75)" -pointsize 12 -annotate +${sx}+${sy} "ev${event}${letter}")
endforeach()
set(events ${SAMPLEGAME_WORK}/bgimage/ev01a.png ${SAMPLEGAME_WORK}/bgimage/ev02a.png)
samplegame_picture(system save_sam.png
  -size 1200x1260 xc:none -font @FONT@ ${cards}
  "(" ${SAMPLEGAME_WORK}/bgimage/ev01a.png -resize "120x90!" ")" -geometry +0+0 -composite
  "(" ${SAMPLEGAME_WORK}/bgimage/ev02a.png -resize "120x90!" ")" -geometry +600+0 -composite)
# The scaled pictures are made by the scene's recipes.
add_custom_command(OUTPUT ${SAMPLEGAME_WORK}/system/save_sam.png APPEND DEPENDS ${events})
