# The exit menu and its confirmations (included from pictures.cmake; its
# colours ink, dim, panel, edge and lit are set). The bases are full frames
# (8-bit bitmaps, uncompressed: the game reads no RLE) with the buttons
# drawn at their places:
#   EXIT_01_base.bmp  the menu: "back to the title" (311, 217)-(627, 261),
#                     "quit" (327, 301)-(608, 345), "close" (535, 420)-(662, 449)
#   EXIT_04_base.bmp  the same during a scene replay, its first button
#                     "back to the scene list" wider: (252, 215)-(660, 264)
#   EXIT_02_base.bmp  "quit the game?", EXIT_03_base.bmp "back to the
#                     title?", EXIT_05_base.bmp "back to the scene list?",
#                     each with Yes (271, 286)-(435, 351) and No
#                     (514, 287)-(634, 353)
# exit_p.png holds each button lit at the sheet place the game draws it
# from: the three menu buttons at (0, 0), (0, 44), (0, 88), Yes at (0, 117),
# No at (328, 117) and the wide replay button at (0, 183).

set(exit_top "rgb(20,24,56)")
set(exit_bottom "rgb(6,8,22)")
set(exit_plate "rgba(40,54,120,0.95)")
set(exit_lit "rgba(240,176,64,0.96)")
set(exit_lit_edge "rgb(255,236,180)")
set(exit_lit_ink "rgb(48,24,0)")

# A button plate from (LEFT, TOP) to (RIGHT, BOTTOM) inclusive with its label
# centred on it, in a picture of WIDTH x HEIGHT.
macro(exit_button out width height left top right bottom fill stroke ink size label)
  math(EXPR _dx "(${left} + ${right}) / 2 - ${width} / 2")
  math(EXPR _dy "(${top} + ${bottom}) / 2 - ${height} / 2")
  set(_at "")
  if(_dx LESS 0)
    string(APPEND _at "${_dx}")
  else()
    string(APPEND _at "+${_dx}")
  endif()
  if(_dy LESS 0)
    string(APPEND _at "${_dy}")
  else()
    string(APPEND _at "+${_dy}")
  endif()
  list(APPEND ${out}
    -gravity northwest -fill "${fill}" -stroke "${stroke}" -strokewidth 1
    -draw "roundrectangle ${left},${top} ${right},${bottom} 8,8"
    -stroke none -fill "${ink}" -pointsize ${size} -gravity center -annotate ${_at} "${label}"
    -gravity northwest)
endmacro()

# The frame under every base: the dimmed night of the story and a panel.
set(exit_frame
  -size 800x600 "gradient:${exit_top}-${exit_bottom}" -font @FONT@
  -fill "${panel}" -stroke "${edge}" -strokewidth 2 -draw "roundrectangle 200,150 720,480 18,18" -stroke none)

# The menus.
foreach(variant normal replay)
  set(draws)
  if(variant STREQUAL "normal")
    set(name EXIT_01_base.bmp)
    exit_button(draws 800 600 311 217 626 260 "${exit_plate}" "${dim}" "${ink}" 18 "タイトルに戻る　BACK TO TITLE")
  else()
    set(name EXIT_04_base.bmp)
    exit_button(draws 800 600 252 215 659 263 "${exit_plate}" "${dim}" "${ink}" 18 "シーン回想に戻る　BACK TO SCENE LIST")
  endif()
  exit_button(draws 800 600 327 301 607 344 "${exit_plate}" "${dim}" "${ink}" 18 "ゲームを終了する　QUIT GAME")
  exit_button(draws 800 600 535 420 661 448 "${exit_plate}" "${dim}" "${ink}" 15 "閉じる　CLOSE")
  samplegame_picture(system ${name}
    ${exit_frame}
    -fill "${lit}" -pointsize 20 -annotate +230+190 "MENU"
    ${draws} -colors 64 -type Palette -compress None)
endforeach()

# The confirmations.
set(exit_questions
  "EXIT_02_base.bmp|ゲームを終了しますか？|QUIT THE GAME?"
  "EXIT_03_base.bmp|タイトルに戻りますか？|BACK TO THE TITLE?"
  "EXIT_05_base.bmp|シーン回想に戻りますか？|BACK TO THE SCENE LIST?")
foreach(entry IN LISTS exit_questions)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 question)
  list(GET parts 2 english)
  set(draws)
  exit_button(draws 800 600 271 286 434 350 "${exit_plate}" "${dim}" "${ink}" 20 "はい　YES")
  exit_button(draws 800 600 514 287 633 352 "${exit_plate}" "${dim}" "${ink}" 17 "いいえ　NO")
  samplegame_picture(system ${name}
    ${exit_frame}
    -fill "${ink}" -pointsize 26 -gravity center -annotate +63-90 "${question}"
    -fill "${dim}" -pointsize 16 -annotate +63-52 "${english}" -gravity northwest
    ${draws} -colors 64 -type Palette -compress None)
endforeach()

# The lit buttons.
set(draws)
exit_button(draws 448 232 0 0 315 43 "${exit_lit}" "${exit_lit_edge}" "${exit_lit_ink}" 18 "タイトルに戻る　BACK TO TITLE")
exit_button(draws 448 232 0 44 280 87 "${exit_lit}" "${exit_lit_edge}" "${exit_lit_ink}" 18 "ゲームを終了する　QUIT GAME")
exit_button(draws 448 232 0 88 126 116 "${exit_lit}" "${exit_lit_edge}" "${exit_lit_ink}" 15 "閉じる　CLOSE")
exit_button(draws 448 232 0 117 163 182 "${exit_lit}" "${exit_lit_edge}" "${exit_lit_ink}" 20 "はい　YES")
exit_button(draws 448 232 328 117 447 182 "${exit_lit}" "${exit_lit_edge}" "${exit_lit_ink}" 17 "いいえ　NO")
exit_button(draws 448 232 0 183 407 231 "${exit_lit}" "${exit_lit_edge}" "${exit_lit_ink}" 18 "シーン回想に戻る　BACK TO SCENE LIST")
samplegame_picture(system exit_p.png
  -size 448x232 xc:none -font @FONT@ ${draws})
