# The configuration screen, its voice-volume page and the backlog
# (included from pictures.cmake; its colours ink, dim, panel, edge and lit
# are set). The configuration's and the voice page's bases are full-frame
# 24-bit bitmaps; their shared sheet, the backlog's translucent base and its
# sheet are PNG.
#
# The game draws over the bases: a lit plate on the selected option of each
# toggle (options of 57 x 22 at x 594 and 676; the full-screen option is
# 94 wide), the slider bars (168 x 13, left at x 562), the hovered button's
# picture, and on the voice page a sample button (98 x 40 at (386, 56 + 82i))
# beside each group's portrait (322-386, 23 + 82i to 96 + 82i).

set(config_top "rgb(46,36,92)")
set(config_bottom "rgb(12,10,34)")
set(config_fill "rgba(26,22,66,0.92)")
set(config_accent "rgb(196,170,255)")
set(config_track "rgb(10,8,28)")

# An option label of the base: TEXT, HALVES half-width characters long (a
# full-width one counts two), centred in the option of WIDTH at LEFT, TOP,
# in a dim outlined box.
macro(config_option out left top text halves size width)
  math(EXPR _r "${left} + ${width} - 1")
  math(EXPR _b "${top} + 21")
  math(EXPR _tx "${left} + (${width} - ${halves} * ${size} / 2) / 2")
  math(EXPR _ty "${top} + 16")
  list(APPEND ${out}
    -fill "${config_fill}" -stroke "rgba(196,170,255,0.55)" -strokewidth 1 -draw "roundrectangle ${left},${top} ${_r},${_b} 5,5"
    -stroke none -fill "${dim}" -pointsize ${size} -annotate +${_tx}+${_ty} "${text}")
endmacro()

# A slider's track at its rectangle, with "small" and "large" marks.
macro(config_track out top low high)
  math(EXPR _b "${top} + 12")
  math(EXPR _ty "${top} + 11")
  list(APPEND ${out}
    -fill "${config_track}" -stroke "rgba(196,170,255,0.6)" -strokewidth 1 -draw "roundrectangle 561,${top} 730,${_b} 4,4"
    -stroke none -fill "${dim}" -pointsize 11 -annotate +538+${_ty} "${low}" -annotate +736+${_ty} "${high}")
endmacro()

# A row's label at the left of its controls.
macro(config_label out top text)
  list(APPEND ${out} -stroke none -fill "${ink}" -pointsize 16 -annotate +380+${top} "${text}")
endmacro()

# A section's panel with its heading.
macro(config_section out top bottom heading)
  math(EXPR _hy "${top} + 20")
  math(EXPR _ry "${top} + 24")
  list(APPEND ${out}
    -fill "rgba(0,0,0,0.30)" -stroke none -draw "roundrectangle 364,${top} 786,${bottom} 10,10"
    -fill "${config_accent}" -pointsize 13 -annotate +374+${_hy} "${heading}"
    -draw "rectangle 374,${_ry} 520,${_ry}")
endmacro()

# The buttons along the bottom: Default, OK, Cancel.
macro(config_buttons out)
  list(APPEND ${out}
    -fill "${config_fill}" -stroke "${config_accent}" -strokewidth 1
    -draw "roundrectangle 318,569 457,588 6,6" -draw "roundrectangle 607,568 637,588 6,6"
    -draw "roundrectangle 685,568 758,588 6,6"
    -stroke none -fill "${ink}" -pointsize 14 -annotate +339+584 "初期設定に戻す"
    -annotate +613+584 "OK" -pointsize 13 -annotate +690+584 "キャンセル")
endmacro()

set(parts)
config_section(parts 52 240 "サウンド")
config_label(parts 94 "BGM 音量")
config_track(parts 81 "小" "大")
config_label(parts 128 "効果音 音量")
config_track(parts 115 "小" "大")
config_label(parts 160 "ボイス")
config_option(parts 594 143 "ON" 2 14 57)
config_option(parts 676 143 "OFF" 3 14 57)
config_label(parts 194 "次へ進むとき")
config_option(parts 594 177 "続ける" 6 14 57)
config_option(parts 676 177 "止める" 6 14 57)
list(APPEND parts -stroke none -fill "${dim}" -pointsize 13 -annotate +380+226 "キャラごとの音量")
config_option(parts 620 211 "キャラ別音量" 12 14 93)
config_section(parts 262 390 "テキスト")
config_label(parts 305 "文字の速さ")
config_track(parts 292 "遅" "速")
config_label(parts 339 "オートの速さ")
config_track(parts 326 "遅" "速")
config_label(parts 371 "スキップ")
config_option(parts 594 354 "既読" 4 14 57)
config_option(parts 676 354 "すべて" 6 14 57)
config_section(parts 408 536 "システム")
config_label(parts 449 "カーソル移動")
config_option(parts 594 432 "しない" 6 14 57)
config_option(parts 676 432 "する" 4 14 57)
config_label(parts 483 "画面効果の省略")
config_option(parts 594 466 "しない" 6 14 57)
config_option(parts 676 466 "する" 4 14 57)
config_label(parts 517 "画面モード")
config_option(parts 594 500 "ウィンドウ" 10 11 57)
config_option(parts 676 500 "フルスクリーン" 14 13 94)
config_buttons(parts)
samplegame_picture(system config_base.bmp
  -size 800x600 "gradient:${config_top}-${config_bottom}"
  -fill "rgba(255,255,255,0.05)" -draw "circle 150,420 150,650" -draw "circle 40,120 40,260"
  -fill "rgba(255,255,255,0.03)" -draw "circle 300,40 300,200"
  -fill "${ink}" -font @FONT@ -pointsize 52 -annotate +40+96 "CONFIG"
  -fill "${config_accent}" -draw "rectangle 42,110 330,111"
  -fill "${dim}" -pointsize 22 -annotate +44+142 "環境設定"
  -pointsize 13 -annotate +44+172 "変更はすぐに反映されます"
  -annotate +44+192 "キャンセルで元に戻ります"
  ${parts}
  -fill "${dim}" -pointsize 12 -annotate +24+588 "右クリックで戻ります")

# voice_base(NAME EXTRA): the voice page's base; with EXTRA the fourth
# group's row is shown, else it is left dark.
set(voice_names "葵" "圭" "凛" "拓海" "その他")
set(voice_initials "葵" "圭" "凛" "拓" "他")
set(voice_kana "AOI" "KEI" "RIN" "TAKUMI" "OTHERS")
set(voice_colours "rgb(240,150,180)" "rgb(120,170,240)" "rgb(150,220,170)" "rgb(240,190,110)" "rgb(180,180,200)")
function(voice_base name extra)
  set(rows)
  foreach(i RANGE 1 5)
    math(EXPR k "${i} - 1")
    math(EXPR top "23 + 82 * ${i}")
    math(EXPR bottom "${top} + 72")
    math(EXPR band_top "${top} - 4")
    math(EXPR band_bottom "${bottom} + 4")
    math(EXPR cy "${top} + 36")
    math(EXPR edge_y "${cy} - 30")
    math(EXPR ny "${top} + 32")
    math(EXPR ky "${top} + 52")
    math(EXPR track "80 + 82 * ${i}")
    math(EXPR track_b "${track} + 12")
    math(EXPR ty "${track} + 11")
    list(GET voice_names ${k} who)
    list(GET voice_kana ${k} kana)
    list(GET voice_initials ${k} initial)
    list(GET voice_colours ${k} colour)
    if(i EQUAL 4 AND NOT extra)
      list(APPEND rows
        -fill "rgba(0,0,0,0.25)" -stroke none -draw "roundrectangle 140,${band_top} 786,${band_bottom} 10,10"
        -fill "rgba(170,182,230,0.35)" -pointsize 18 -annotate +160+${ny} "？？？")
      continue()
    endif()
    list(APPEND rows
      -fill "rgba(0,0,0,0.30)" -stroke none -draw "roundrectangle 140,${band_top} 786,${band_bottom} 10,10"
      -fill "${colour}" -stroke "${ink}" -strokewidth 2 -draw "circle 354,${cy} 354,${edge_y}"
      -stroke none -fill "rgb(20,16,40)" -pointsize 26 -annotate +341+${ky} "${initial}"
      -fill "${ink}" -pointsize 22 -annotate +160+${ny} "${who}"
      -fill "${dim}" -pointsize 12 -annotate +160+${ky} "${kana}"
      -fill "${config_track}" -stroke "rgba(196,170,255,0.6)" -strokewidth 1 -draw "roundrectangle 561,${track} 730,${track_b} 4,4"
      -stroke none -fill "${dim}" -pointsize 11 -annotate +538+${ty} "小" -annotate +736+${ty} "大")
  endforeach()
  set(buttons)
  config_buttons(buttons)
  samplegame_picture(system ${name}
    -size 800x600 "gradient:${config_top}-${config_bottom}"
    -fill "rgba(255,255,255,0.05)" -draw "circle 690,80 690,300"
    -fill "${ink}" -font @FONT@ -pointsize 40 -annotate +40+66 "VOICE"
    -fill "${config_accent}" -draw "rectangle 42,78 300,79"
    -fill "${dim}" -pointsize 18 -annotate +190+64 "キャラ別音量"
    -pointsize 12 -annotate +420+64 "顔をクリックすると声を確かめられます"
    ${rows} ${buttons}
    -fill "${dim}" -pointsize 12 -annotate +24+588 "右クリックで戻ります")
endfunction()
voice_base(voice_base.bmp FALSE)
voice_base(voice_base02.bmp TRUE)

# The sheet both pages draw from (300 x 410): the lit option plates of the
# toggles (57 x 22 from (0, 13) down to (0, 101), the second option of each
# at x 57, the full-screen one 94 wide), the lit buttons (the voice page's
# at (0, 124), Default (0, 144), OK (0, 164), Cancel (0, 185)), the slider
# bar (120, 0, 168 x 13), and for group i the sample button (98 x 40 at
# y 170 + 40i): normal, hovered and playing side by side.
set(sheet
  -fill "rgba(255,214,120,0.38)" -stroke "${lit}" -strokewidth 1)
foreach(y 13 35 57 79 101)
  math(EXPR b "${y} + 21")
  list(APPEND sheet -draw "roundrectangle 0,${y} 56,${b} 5,5")
  if(y EQUAL 101)
    list(APPEND sheet -draw "roundrectangle 57,${y} 150,${b} 5,5")
  else()
    list(APPEND sheet -draw "roundrectangle 57,${y} 113,${b} 5,5")
  endif()
endforeach()
list(APPEND sheet
  -fill "rgba(240,176,64,0.96)" -stroke "rgb(255,236,180)" -strokewidth 1
  -draw "roundrectangle 0,124 92,143 6,6" -draw "roundrectangle 0,144 139,163 6,6"
  -draw "roundrectangle 0,164 30,184 6,6" -draw "roundrectangle 0,185 73,205 6,6"
  -stroke none -fill "rgb(48,24,0)" -pointsize 14
  -annotate +4+139 "キャラ別音量" -annotate +21+159 "初期設定に戻す"
  -annotate +6+180 "OK" -pointsize 13 -annotate +5+200 "キャンセル")
set(sheet_bar
  "(" -size 13x168 "gradient:rgb(255,200,120)-rgb(140,110,255)" -rotate 90 ")" -geometry +120+0 -composite)
set(samples)
foreach(i RANGE 1 5)
  math(EXPR t "170 + 40 * ${i}")
  math(EXPR b "${t} + 37")
  math(EXPR ty "${t} + 25")
  list(APPEND samples
    -fill "rgba(26,22,66,0.92)" -stroke "rgba(196,170,255,0.7)" -strokewidth 1 -draw "roundrectangle 1,${t} 96,${b} 8,8"
    -stroke none -fill "${dim}" -pointsize 15 -annotate +14+${ty} "▶ 試聴"
    -fill "rgba(255,214,120,0.45)" -stroke "${lit}" -strokewidth 1 -draw "roundrectangle 99,${t} 194,${b} 8,8"
    -stroke none -fill "rgb(255,250,236)" -annotate +112+${ty} "▶ 試聴"
    -fill "rgba(96,232,170,0.40)" -stroke "rgb(120,255,190)" -strokewidth 1 -draw "roundrectangle 197,${t} 292,${b} 8,8"
    -stroke none -fill "rgb(170,255,215)" -annotate +206+${ty} "♪ 再生中")
endforeach()
samplegame_picture(system config_p.png
  -size 300x410 xc:none -font @FONT@ ${sheet} ${samples} ${sheet_bar})

# The backlog's base (800 x 600): a translucent veil over the scene, four
# rows of 150 (the name at (18, 8) of a row, the text from (58, 42)), and
# the buttons in a column at the right: four entries back, one back, one
# forward, four forward, and close.
set(rules)
foreach(y 150 300 450)
  list(APPEND rules -draw "rectangle 20,${y} 720,${y}")
endforeach()
macro(backlog_arrows out left top up double lit_colour)
  math(EXPR _cx "${left} + 13")
  math(EXPR _l "${left} + 5")
  math(EXPR _r "${left} + 21")
  if(${double})
    set(_rows 8 20)
  else()
    set(_rows 9)
  endif()
  foreach(_d IN LISTS _rows)
    math(EXPR _a "${top} + ${_d}")
    math(EXPR _z "${_a} + 10")
    if(${up})
      list(APPEND ${out} -fill "${lit_colour}" -draw "polygon ${_cx},${_a} ${_r},${_z} ${_l},${_z}")
    else()
      list(APPEND ${out} -fill "${lit_colour}" -draw "polygon ${_l},${_a} ${_r},${_a} ${_cx},${_z}")
    endif()
  endforeach()
endmacro()
set(column
  -fill "rgba(20,30,76,0.85)" -stroke "${edge}" -strokewidth 1
  -draw "roundrectangle 749,341 774,380 6,6" -draw "roundrectangle 749,398 774,426 6,6"
  -draw "roundrectangle 749,441 774,469 6,6" -draw "roundrectangle 749,489 774,528 6,6"
  -draw "roundrectangle 738,551 790,591 8,8" -stroke none)
backlog_arrows(column 749 341 TRUE TRUE "${dim}")
backlog_arrows(column 749 398 TRUE FALSE "${dim}")
backlog_arrows(column 749 441 FALSE FALSE "${dim}")
backlog_arrows(column 749 489 FALSE TRUE "${dim}")
samplegame_picture(system backlog_base.png
  -size 800x600 xc:none
  -fill "rgba(4,8,26,0.93)" -draw "rectangle 0,0 799,599"
  -fill "rgba(196,208,255,0.22)" ${rules}
  -fill "rgba(196,208,255,0.10)" -draw "rectangle 736,0 737,599"
  -fill "${dim}" -font @FONT@ -pointsize 13 -annotate +742+40 "BACK" -annotate +746+58 "LOG"
  -fill "rgba(170,182,230,0.6)" -pointsize 11 -annotate +742+330 "ホイール"
  ${column}
  -fill "${ink}" -pointsize 16 -annotate +748+578 "戻る")

# The backlog's sheet (140 x 72): the buttons lit (four back at (0, 0),
# one back (0, 40), one forward (26, 40), four forward (26, 0), close
# (52, 0)), the voice icon (112, 0, 28 x 24) and its lit form under it.
set(lit_parts
  -fill "rgba(240,176,64,0.96)" -stroke "rgb(255,236,180)" -strokewidth 1
  -draw "roundrectangle 0,0 25,39 6,6" -draw "roundrectangle 0,40 25,68 6,6"
  -draw "roundrectangle 26,40 51,68 6,6" -draw "roundrectangle 26,0 51,39 6,6"
  -draw "roundrectangle 52,0 104,40 8,8" -stroke none)
backlog_arrows(lit_parts 0 0 TRUE TRUE "rgb(48,24,0)")
backlog_arrows(lit_parts 0 40 TRUE FALSE "rgb(48,24,0)")
backlog_arrows(lit_parts 26 40 FALSE FALSE "rgb(48,24,0)")
backlog_arrows(lit_parts 26 0 FALSE TRUE "rgb(48,24,0)")
# speaker_icon(OUT TOP BODY WAVES): a speaker with two sound waves.
macro(speaker_icon out top body waves)
  math(EXPR _a "${top} + 8")
  math(EXPR _b "${top} + 15")
  math(EXPR _c "${top} + 3")
  math(EXPR _d "${top} + 20")
  math(EXPR _m "${top} + 12")
  math(EXPR _w1 "${top} + 6")
  math(EXPR _w2 "${top} + 18")
  math(EXPR _v1 "${top} + 2")
  math(EXPR _v2 "${top} + 22")
  list(APPEND ${out}
    -fill "rgba(10,16,40,0.75)" -stroke "${waves}" -strokewidth 1 -draw "roundrectangle 112,${top} 139,${_v2} 6,6"
    -stroke none -fill "${body}" -draw "polygon 117,${_a} 121,${_a} 127,${_c} 127,${_d} 121,${_b} 117,${_b}"
    -fill none -stroke "${waves}" -strokewidth 2
    -draw "arc 124,${_w1} 132,${_w2} -60,60" -draw "arc 124,${_v1} 136,${_v2} -55,55" -stroke none)
endmacro()
speaker_icon(lit_parts 0 "${ink}" "${dim}")
speaker_icon(lit_parts 24 "rgb(255,236,180)" "${lit}")
samplegame_picture(system backlog_p.png
  -size 140x72 xc:none -font @FONT@ ${lit_parts}
  -fill "rgb(48,24,0)" -pointsize 16 -annotate +62+27 "戻る")
