# The music room (included from pictures.cmake; its colours ink, dim, panel,
# edge and lit are set): its full-frame base, its sheet and the three
# pictures of the track list. Track t (1-30) sits in column (t - 1) / 10 at
# x 140, 352 or 564, row (t - 1) % 10 at y 112 + 30 row, 186 x 22; its name,
# highlight and mark are 184 x 20 at (0, 20 (t - 1)) of their pictures and
# are drawn 1 pixel inside its place. The player's buttons are 55 x 55 at
# x 352, 418 and 484, y 421; the tabs at (445, 568), (528, 568), (604, 568),
# 22 high; back at (734, 546), 58 x 46.

set(music_titles
  "Morning at the Station" "The Classroom" "Rain on the Window" "Rain on the Window II"
  "Evening Glow" "A Walk by the River" "The Long Road Home" "Something Is Wrong"
  "Night Sky" "Night Sky II" "Footsteps in the Dark" "An Old Song"
  "The Shopping Street" "Worries" "The Summer Festival" "By the Sea"
  "After School" "Remembering" "A Quiet Library" "Lunch on the Roof"
  "Rain Again" "Confession" "Confession II" "Late Train"
  "Hurrying" "A Letter" "Gathering Clouds" "A New Morning"
  "Ending" "Ending II")

# The base: the heading, an empty place for every track (its number and a
# dashed line until it is heard), the player's panel, the tabs and back.
set(music_base_draws)
set(music_name_draws)
set(music_highlight_draws)
set(music_mark_draws)
foreach(i RANGE 0 29)
  math(EXPR t "${i} + 1")
  math(EXPR column "${i} / 10")
  math(EXPR row "${i} % 10")
  math(EXPR left "140 + 212 * ${column}")
  math(EXPR top "112 + 30 * ${row}")
  math(EXPR right "${left} + 185")
  math(EXPR bottom "${top} + 21")
  math(EXPR base "${top} + 16")
  math(EXPR nx "${left} + 8")
  math(EXPR lx "${left} + 34")
  math(EXPR ly "${top} + 11")
  math(EXPR lr "${left} + 170")
  if(t LESS 10)
    set(number "0${t}")
  else()
    set(number "${t}")
  endif()
  list(APPEND music_base_draws
    -fill "rgba(8,12,36,0.80)" -stroke "rgba(150,160,210,0.45)" -strokewidth 1 -draw "roundrectangle ${left},${top} ${right},${bottom} 5,5"
    -stroke none -fill "${dim}" -annotate +${nx}+${base} "${number}"
    -fill "rgba(150,160,210,0.55)" -draw "line ${lx},${ly} ${lr},${ly}")
  # The pictures of the list: row i is 20 high at y 20 i.
  math(EXPR y0 "20 * ${i}")
  math(EXPR y1 "${y0} + 19")
  math(EXPR ty "${y0} + 15")
  list(GET music_titles ${i} title)
  list(APPEND music_name_draws
    -fill "rgba(24,34,86,0.97)" -draw "rectangle 0,${y0} 183,${y1}"
    -fill "${lit}" -annotate +7+${ty} "${number}"
    -fill "${ink}" -annotate +33+${ty} "${title}")
  list(APPEND music_highlight_draws
    -fill "rgba(255,214,120,0.22)" -stroke "${lit}" -strokewidth 1 -draw "roundrectangle 0,${y0} 183,${y1} 4,4" -stroke none)
  list(APPEND music_mark_draws
    -fill "rgba(96,232,170,0.20)" -stroke "rgb(120,255,190)" -strokewidth 2 -draw "roundrectangle 1,${y0} 182,${y1} 4,4"
    -stroke none -fill "rgb(150,255,205)" -annotate +166+${ty} "♪")
endforeach()

samplegame_picture(system music_base.bmp
  -size 800x600 "gradient:rgb(22,26,70)-rgb(6,8,24)"
  -fill "rgba(255,214,120,0.10)" -draw "circle 690,110 690,20"
  -fill "${ink}" -font @FONT@ -pointsize 36 -annotate +140+80 "MUSIC ROOM"
  -fill "${dim}" -pointsize 14 -annotate +380+80 "音楽鑑賞 ― 聴いた曲をもう一度"
  -pointsize 13 ${music_base_draws}
  -fill "rgba(10,14,40,0.70)" -stroke "${edge}" -strokewidth 1 -draw "roundrectangle 340,412 551,485 12,12"
  -draw "roundrectangle 352,421 406,475 8,8" -draw "roundrectangle 418,421 472,475 8,8" -draw "roundrectangle 484,421 538,475 8,8"
  -stroke none -fill "${dim}" -pointsize 12 -annotate +403+505 "PREV  PLAY  NEXT"
  -fill "rgba(10,14,40,0.70)" -stroke "rgba(150,160,210,0.6)" -strokewidth 1
  -draw "roundrectangle 445,568 502,589 6,6" -draw "roundrectangle 528,568 585,589 6,6" -draw "roundrectangle 604,568 667,589 6,6"
  -draw "roundrectangle 734,546 791,591 8,8"
  -stroke none -fill "${dim}" -pointsize 12
  -annotate +453+584 "MUSIC" -annotate +548+584 "CG" -annotate +613+584 "SCENE" -annotate +746+574 "BACK")

samplegame_picture(system view_music_p1.png
  -size 184x600 xc:none -font @FONT@ -pointsize 12 ${music_name_draws})
samplegame_picture(system view_music_p2.png
  -size 184x600 xc:none ${music_highlight_draws})
samplegame_picture(system view_music_p3.png
  -size 184x600 xc:none -font @FONT@ -pointsize 14 ${music_mark_draws})

# The sheet (256 x 208): tab a lit at (58 a - 58, 0) and current at
# (58 a - 58, 22) with its tab's size (the third is 64 wide); back lit at
# (0, 44); the player's buttons at y 90 and lit at y 150: previous at x 0,
# play/stop while playing (a stop square) at x 66, next at x 132, play/stop
# while stopped (a play triangle) at x 198.
macro(music_player_button out x y fill glyph_fill)
  math(EXPR _r "${x} + 54")
  math(EXPR _b "${y} + 54")
  list(APPEND ${out} -fill "${fill}" -stroke "${edge}" -strokewidth 1 -draw "roundrectangle ${x},${y} ${_r},${_b} 8,8"
    -stroke none -fill "${glyph_fill}")
endmacro()
set(music_sheet_draws)
foreach(row 90 150)
  if(row EQUAL 90)
    set(face "rgba(30,44,110,0.95)")
    set(glyph "${ink}")
  else()
    set(face "rgba(240,176,64,0.96)")
    set(glyph "rgb(48,24,0)")
  endif()
  math(EXPR gy "${row} + 16")
  math(EXPR gm "${row} + 27")
  math(EXPR gb "${row} + 38")
  math(EXPR sy "${row} + 17")
  math(EXPR sb "${row} + 37")
  music_player_button(music_sheet_draws 0 ${row} "${face}" "${glyph}")
  list(APPEND music_sheet_draws -draw "polygon 27,${gy} 11,${gm} 27,${gb}" -draw "polygon 43,${gy} 27,${gm} 43,${gb}")
  music_player_button(music_sheet_draws 66 ${row} "${face}" "${glyph}")
  list(APPEND music_sheet_draws -draw "rectangle 84,${sy} 104,${sb}")
  music_player_button(music_sheet_draws 132 ${row} "${face}" "${glyph}")
  list(APPEND music_sheet_draws -draw "polygon 144,${gy} 160,${gm} 144,${gb}" -draw "polygon 160,${gy} 176,${gm} 160,${gb}")
  music_player_button(music_sheet_draws 198 ${row} "${face}" "${glyph}")
  list(APPEND music_sheet_draws -draw "polygon 217,${gy} 238,${gm} 217,${gb}")
endforeach()
samplegame_picture(system view_music_p.png
  -size 256x208 xc:none -font @FONT@ -pointsize 12
  -fill "rgba(240,176,64,0.96)" -stroke "rgb(255,236,180)" -strokewidth 1
  -draw "roundrectangle 0,0 57,21 6,6" -draw "roundrectangle 58,0 115,21 6,6" -draw "roundrectangle 116,0 179,21 6,6"
  -fill "rgba(96,120,220,0.96)" -stroke "${edge}"
  -draw "roundrectangle 0,22 57,43 6,6" -draw "roundrectangle 58,22 115,43 6,6" -draw "roundrectangle 116,22 179,43 6,6"
  -fill "rgba(240,176,64,0.96)" -stroke "rgb(255,236,180)" -draw "roundrectangle 0,44 57,89 8,8"
  -stroke none -fill "rgb(48,24,0)"
  -annotate +8+16 "MUSIC" -annotate +78+16 "CG" -annotate +125+16 "SCENE" -annotate +12+72 "BACK"
  -fill "rgb(255,255,255)" -annotate +8+38 "MUSIC" -annotate +78+38 "CG" -annotate +125+38 "SCENE"
  ${music_sheet_draws})
