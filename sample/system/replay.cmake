# The scene replay screen (included from pictures.cmake; its colours ink,
# dim, panel, edge and lit are set): a full-frame base for each route and
# each form (the second while the extra variant is set), the sheet and a row
# of thumbnails per route. The ten scene frames are the load screen's slots,
# 148 x 102; a thumbnail (120 x 90) sits 21 and 6 pixels inside its frame.
# The routes' labels lie at y 480-510: x 70-140, 160-210, 240-290, 314-400.
# The tabs at (445, 568), (528, 568), (604, 568), 22 high; back at
# (734, 546), 58 x 45.

set(replay_letters K M R T)
set(replay_scenes 7 6 6 6)
set(replay_tints "rgb(70,34,60)" "rgb(34,44,86)" "rgb(30,62,56)" "rgb(70,58,30)")
set(replay_route_labels
  -annotate +95+500 "K" -annotate +180+500 "M" -annotate +260+500 "R" -annotate +350+500 "T")

foreach(route RANGE 1 4)
  math(EXPR r "${route} - 1")
  list(GET replay_letters ${r} letter)
  list(GET replay_tints ${r} tint)
  foreach(form 1 2)
    if(form EQUAL 1)
      set(form_draws)
    else()
      # The second form: a brighter sky and the after-story mark.
      set(form_draws
        -fill "rgba(255,236,170,0.16)" -draw "rectangle 0,0 799,599"
        -fill "${lit}" -pointsize 16 -annotate +40+124 "★ AFTER STORY")
    endif()
    samplegame_picture(system scene_base0${route}-${form}.bmp
      -size 800x600 "gradient:${tint}-rgb(6,8,22)" -font @FONT@
      ${form_draws}
      -fill "${ink}" -pointsize 34 -annotate +40+70 "SCENE REPLAY"
      -fill "${dim}" -pointsize 15 -annotate +42+98 "回想 ― ROUTE ${letter}"
      -fill "rgba(10,14,40,0.70)" -stroke "rgba(150,160,210,0.6)" -strokewidth 1
      -draw "roundrectangle 70,480 139,509 6,6" -draw "roundrectangle 160,480 209,509 6,6"
      -draw "roundrectangle 240,480 289,509 6,6" -draw "roundrectangle 314,480 399,509 6,6"
      -draw "roundrectangle 445,568 502,589 6,6" -draw "roundrectangle 528,568 585,589 6,6"
      -draw "roundrectangle 604,568 667,589 6,6" -draw "roundrectangle 734,546 791,590 8,8"
      -stroke none -fill "${dim}" -pointsize 11 -annotate +70+472 "ROUTE"
      -pointsize 16 ${replay_route_labels}
      -pointsize 12 -annotate +453+584 "MUSIC" -annotate +548+584 "CG" -annotate +613+584 "SCENE"
      -annotate +746+574 "BACK")
  endforeach()

  # The route's thumbnails: scene s at (120 (s - 1), 0), each a small
  # picture of its own colour with the scene's file name.
  list(GET replay_scenes ${r} scenes)
  math(EXPR width "120 * ${scenes}")
  string(TOLOWER "${letter}" lower)
  set(thumb_draws)
  foreach(s RANGE 1 ${scenes})
    math(EXPR x0 "120 * (${s} - 1)")
    math(EXPR x1 "${x0} + 119")
    math(EXPR cx "${x0} + 60")
    math(EXPR cr "${cx} + 26")
    math(EXPR hue "40 * ${s}")
    math(EXPR tx "${x0} + 8")
    list(APPEND thumb_draws
      -fill "hsl(${hue},45%,30%)" -draw "rectangle ${x0},0 ${x1},89"
      -fill "hsl(${hue},60%,62%)" -draw "circle ${cx},40 ${cr},40"
      -fill "rgba(0,0,0,0.45)" -draw "rectangle ${x0},68 ${x1},89"
      -fill "${ink}" -annotate +${tx}+84 "${lower}0${s}h  #${s}")
  endforeach()
  samplegame_picture(system scene_0${route}.png
    -size ${width}x90 xc:none -font @FONT@ -pointsize 13 ${thumb_draws})
endforeach()

# The sheet (464 x 256): tab lit at (2, 0), (60, 0), (118, 0) and current at
# y 22 with its tab's size; back lit at (0, 44), 58 x 45; the highlight at
# (0, 90), 126 x 96; a scene's frame at (160, 80) and an empty place at
# (314, 80), 148 x 102; the routes' labels lit at y 190 and current at y 224,
# 30 high, at x 2 (70 wide), 92 and 172 (50), 246 (86) and, for the extra
# variant, route 4's second label at x 356.
set(replay_label_x 2 92 172 246 356)
set(replay_label_w 70 50 50 86 86)
set(replay_label_text "K" "M" "R" "T" "T ★")
set(replay_sheet_draws)
foreach(i RANGE 0 4)
  list(GET replay_label_x ${i} x)
  list(GET replay_label_w ${i} w)
  list(GET replay_label_text ${i} text)
  math(EXPR xr "${x} + ${w} - 1")
  math(EXPR tx "${x} + ${w} / 2 - 5")
  list(APPEND replay_sheet_draws
    -fill "rgba(240,176,64,0.96)" -stroke "rgb(255,236,180)" -strokewidth 1 -draw "roundrectangle ${x},190 ${xr},219 6,6"
    -fill "rgba(96,120,220,0.96)" -stroke "${edge}" -draw "roundrectangle ${x},224 ${xr},253 6,6"
    -stroke none -fill "rgb(48,24,0)" -annotate +${tx}+211 "${text}"
    -fill "rgb(255,255,255)" -annotate +${tx}+245 "${text}")
endforeach()
samplegame_picture(system view_scene_p.png
  -size 464x256 xc:none -font @FONT@ -pointsize 12
  -fill "rgba(240,176,64,0.96)" -stroke "rgb(255,236,180)" -strokewidth 1
  -draw "roundrectangle 2,0 59,21 6,6" -draw "roundrectangle 60,0 117,21 6,6" -draw "roundrectangle 118,0 181,21 6,6"
  -draw "roundrectangle 0,44 57,88 8,8"
  -fill "rgba(96,120,220,0.96)" -stroke "${edge}"
  -draw "roundrectangle 2,22 59,43 6,6" -draw "roundrectangle 60,22 117,43 6,6" -draw "roundrectangle 118,22 181,43 6,6"
  -stroke none -fill "rgb(48,24,0)"
  -annotate +10+16 "MUSIC" -annotate +80+16 "CG" -annotate +127+16 "SCENE" -annotate +12+71 "BACK"
  -fill "rgb(255,255,255)" -annotate +10+38 "MUSIC" -annotate +80+38 "CG" -annotate +127+38 "SCENE"
  -fill "rgba(255,214,120,0.25)" -stroke "${lit}" -strokewidth 3 -draw "roundrectangle 1,91 124,184 6,6"
  -fill "rgba(10,14,40,0.85)" -stroke "${edge}" -strokewidth 2 -draw "roundrectangle 161,81 306,180 8,8"
  -fill "rgba(30,34,70,0.95)" -stroke none -draw "rectangle 181,86 300,175"
  -fill "${dim}" -pointsize 14 -annotate +213+136 "LOCKED"
  -fill "rgba(10,14,40,0.30)" -stroke "rgba(150,160,210,0.35)" -strokewidth 1 -draw "roundrectangle 315,81 460,180 8,8"
  -stroke none -pointsize 16
  ${replay_sheet_draws})
