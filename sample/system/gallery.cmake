# The CG gallery: its base pictures (one a category), its sheet of frames,
# highlights and buttons, the story's event pictures it adds, and the page
# thumbnails drawn from the event pictures themselves. Included by
# pictures.cmake (its colours ink, dim, panel, edge and lit are set there).

# ---- Event pictures ----
# The story's event pictures the gallery lists beside the scene's ev01a.png
# and ev02a.png (bgimage/pictures.cmake) and ch03a.png (fgimage).

# The school roof after dark: the same two figures under the stars.
set(roof_stars)
foreach(i RANGE 0 59)
  math(EXPR x "(${i} * ${i} * 29 + ${i} * 151 + 13) % 800")
  math(EXPR y "(${i} * ${i} * 41 + ${i} * 97 + 7) % 360")
  list(APPEND roof_stars -draw "point ${x},${y}")
endforeach()
samplegame_picture(bgimage ev01b.png
  -size 800x600 "gradient:rgb(10,16,52)-rgb(58,46,110)"
  -fill "rgb(240,240,255)" -stroke none ${roof_stars}
  "(" -size 240x240 "radial-gradient:rgba(230,236,255,0.55)-rgba(230,236,255,0)" ")" -geometry +520+20 -composite
  -fill "rgb(246,244,226)" -draw "circle 640,140 640,112"
  -fill "rgb(44,36,70)" -draw "rectangle 0,400 800,600"
  -fill none -stroke "rgb(24,20,44)" -strokewidth 5 -draw "line 0,380 800,380" -draw "line 0,440 800,440"
  -strokewidth 4 -draw "line 40,380 40,600" -draw "line 160,380 160,600" -draw "line 280,380 280,600"
  -draw "line 520,380 520,600" -draw "line 640,380 640,600" -draw "line 760,380 760,600"
  -stroke none -fill "rgb(16,12,30)"
  -draw "circle 330,318 330,288" -draw "polygon 296,350 364,350 384,600 276,600"
  -draw "circle 462,330 462,304" -draw "polygon 432,358 492,358 520,600 410,600"
  -draw "polygon 300,300 360,300 366,380 294,380")

# Wider than the frame (1200 x 600), scrolled sideways in the gallery: the
# seaside at noon, a lighthouse on the left, five beach huts along the
# shore and a boat on the right.
set(huts)
foreach(i RANGE 0 4)
  math(EXPR left "300 + ${i} * 150")
  math(EXPR right "${left} + 70")
  math(EXPR peak "${left} + 35")
  math(EXPR roofL "${left} - 8")
  math(EXPR roofR "${right} + 8")
  math(EXPR red "200 + (${i} * 23) % 55")
  math(EXPR blue "90 + (${i} * 61) % 140")
  list(APPEND huts -fill "rgb(${red},110,${blue})" -draw "rectangle ${left},440 ${right},500"
    -fill "rgb(120,60,50)" -draw "polygon ${roofL},440 ${peak},404 ${roofR},440")
endforeach()
samplegame_picture(bgimage ev03a.png
  -size 1200x600 "gradient:rgb(96,170,240)-rgb(214,236,252)"
  -fill "rgb(255,250,210)" -stroke none -draw "circle 900,110 900,66"
  -fill "rgba(255,255,255,0.9)" -draw "ellipse 300,120 90,22 0,360" -draw "ellipse 620,80 70,18 0,360"
  -draw "ellipse 1080,170 80,20 0,360"
  "(" -size 1200x130 "gradient:rgb(40,120,190)-rgb(80,170,210)" ")" -geometry +0+330 -composite
  "(" -size 1200x140 "gradient:rgb(236,214,160)-rgb(214,186,130)" ")" -geometry +0+460 -composite
  -fill "rgb(250,250,246)" -draw "polygon 120,160 170,160 184,460 106,460"
  -fill "rgb(200,54,54)" -draw "rectangle 112,230 178,262" -draw "rectangle 108,330 182,362"
  -fill "rgb(60,60,70)" -draw "rectangle 116,126 174,160"
  -fill "rgb(255,236,140)" -draw "rectangle 126,134 164,156"
  ${huts}
  -fill "rgb(250,250,250)" -draw "polygon 1040,300 1040,380 1096,380"
  -fill "rgb(140,70,40)" -draw "polygon 1000,384 1130,384 1110,410 1020,410"
  -fill "rgba(255,255,255,0.7)" -font @FONT@ -pointsize 18 -annotate +24+580 "← 灯台"
  -annotate +1100+580 "船 →")

# Taller than the frame (800 x 900), scrolled up and down in the gallery: a
# cherry tree in full bloom from its crown down to the bench at its foot.
set(blossoms)
foreach(i RANGE 0 69)
  math(EXPR x "130 + (${i} * ${i} * 37 + ${i} * 53) % 540")
  math(EXPR y "40 + (${i} * ${i} * 23 + ${i} * 71) % 380")
  math(EXPR r "${x} + 26 + (${i} % 4) * 8")
  math(EXPR pink "170 + (${i} * 13) % 60")
  list(APPEND blossoms -fill "rgba(255,${pink},220,0.85)" -draw "circle ${x},${y} ${r},${y}")
endforeach()
set(petals)
foreach(i RANGE 0 39)
  math(EXPR x "(${i} * ${i} * 31 + ${i} * 89) % 800")
  math(EXPR y "430 + (${i} * ${i} * 17 + ${i} * 43) % 440")
  math(EXPR x2 "${x} + 6")
  list(APPEND petals -draw "ellipse ${x},${y} 6,3 0,360")
endforeach()
samplegame_picture(bgimage ev04a.png
  -size 800x900 "gradient:rgb(150,200,250)-rgb(240,246,250)"
  -stroke none -fill "rgb(110,70,50)" -draw "polygon 370,900 430,900 420,420 380,420"
  -draw "polygon 384,520 396,500 250,330 236,344" -draw "polygon 414,500 420,520 570,320 556,308"
  ${blossoms}
  "(" -size 800x180 "gradient:rgb(150,196,110)-rgb(96,150,80)" ")" -geometry +0+720 -composite
  -fill "rgb(110,70,50)" -draw "polygon 370,800 430,800 432,720 368,720"
  -fill "rgb(150,100,60)" -draw "rectangle 470,780 680,796" -draw "rectangle 480,796 490,840" -draw "rectangle 660,796 670,840"
  -fill "rgba(255,210,230,0.9)" ${petals})

# ---- The gallery's own pictures ----
set(gallery_names "イベント" "人物" "風景" "思い出" "カット")
set(gallery_pages 3 3 3 3 5)
# The category buttons' rectangles (left, width) and the pages' left edges.
set(gallery_category_left 70 160 240 312 394)
set(gallery_category_width 70 50 50 70 68)
set(gallery_category_sheet_x 2 92 172 244 326)

# The base (800 x 600) of category INDEX (1-5) as FILE, with a SUBTITLE: the
# gallery's name, the category's name, the labels of the category buttons
# and of the category's page buttons, the three tabs and the back button.
function(gallery_base file index subtitle)
  math(EXPR i "${index} - 1")
  list(GET gallery_pages ${i} pages)
  math(EXPR red "36 + ${index} * 14")
  math(EXPR blue "86 + ${index} * 10")
  set(labels)
  foreach(c RANGE 0 4)
    list(GET gallery_names ${c} name)
    list(GET gallery_category_left ${c} left)
    list(GET gallery_category_width ${c} width)
    math(EXPR right "${left} + ${width} - 1")
    math(EXPR tx "${left} + 6")
    list(APPEND labels -fill "rgba(20,26,64,0.75)" -stroke "${dim}" -strokewidth 1
      -draw "roundrectangle ${left},480 ${right},509 6,6" -stroke none -fill "${ink}" -annotate +${tx}+501 "${name}")
  endforeach()
  foreach(k RANGE 1 ${pages})
    math(EXPR left "582 + 34 * ${k}")
    math(EXPR right "${left} + 32")
    math(EXPR tx "${left} + 11")
    list(APPEND labels -fill "rgba(20,26,64,0.75)" -stroke "${dim}" -strokewidth 1
      -draw "roundrectangle ${left},478 ${right},510 6,6" -stroke none -fill "${ink}" -annotate +${tx}+501 "${k}")
  endforeach()
  list(GET gallery_names ${i} title)
  samplegame_picture(system ${file}
    -size 800x600 "gradient:rgb(${red},40,${blue})-rgb(10,12,30)"
    -font @FONT@ -stroke none
    -fill "${lit}" -pointsize 40 -annotate +30+70 "CG GALLERY"
    -fill "${ink}" -pointsize 24 -annotate +34+110 "${index}. ${title}"
    -fill "${dim}" -pointsize 14 -annotate +34+136 "${subtitle}"
    -annotate +34+170 "見た絵をクリックすると大きく表示します"
    -annotate +34+192 "ホイールで大きな絵を動かせます"
    -pointsize 16 ${labels}
    -pointsize 12 -fill "${dim}" -annotate +560+500 "PAGE"
    -fill "rgba(20,26,64,0.75)" -stroke "${dim}" -strokewidth 1
    -draw "roundrectangle 445,568 502,589 5,5" -draw "roundrectangle 528,568 585,589 5,5"
    -draw "roundrectangle 604,568 667,589 5,5" -draw "roundrectangle 734,546 791,591 8,8"
    -stroke none -fill "${ink}" -pointsize 13
    -annotate +455+584 "MUSIC" -annotate +547+584 "CG" -annotate +611+584 "SCENE"
    -pointsize 16 -annotate +742+575 "BACK")
endfunction()
gallery_base(cg_base01.bmp 1 "物語の名場面")
gallery_base(cg_base02.bmp 2 "登場人物たち")
gallery_base(cg_base03.bmp 3 "街と季節")
gallery_base(cg_base04-1.bmp 4 "ふたりの思い出")
gallery_base(cg_base04-2.bmp 4 "ふたりの思い出 ― もうひとつの結末")
gallery_base(cg_base05.bmp 5 "カットイン")

# The sheet (480 x 256): tab 1's and tab 3's lit pictures at (2, 0) and
# (118, 0), the current tab 2 at (60, 22); the lit back button at (0, 44),
# 58 x 45; the entry highlight at (0, 90), 126 x 96; an entry's frame at
# (160, 80) when its category has one there and the empty frame at
# (314, 80), 148 x 102 each, the thumbnail going at (21, 6) of it; page k's
# lit and current buttons at (158 + 34k, 0) and (158 + 34k, 40), 33 x 33;
# each category's lit and current buttons at (its x, 190) and (its x, 224),
# its rectangle's width by 30.
set(sheet_draws)
foreach(k RANGE 1 5)
  math(EXPR l "158 + 34 * ${k}")
  math(EXPR r "${l} + 32")
  math(EXPR tx "${l} + 11")
  list(APPEND sheet_draws
    -fill "rgba(255,214,120,0.35)" -stroke "${lit}" -strokewidth 1 -draw "roundrectangle ${l},0 ${r},32 6,6"
    -stroke none -fill "rgb(255,250,236)" -annotate +${tx}+23 "${k}"
    -fill "rgba(240,176,64,0.95)" -stroke "rgb(255,236,180)" -draw "roundrectangle ${l},40 ${r},72 6,6"
    -stroke none -fill "rgb(48,24,0)" -annotate +${tx}+63 "${k}")
endforeach()
foreach(c RANGE 0 4)
  list(GET gallery_names ${c} name)
  list(GET gallery_category_width ${c} width)
  list(GET gallery_category_sheet_x ${c} l)
  math(EXPR r "${l} + ${width} - 1")
  math(EXPR tx "${l} + 6")
  list(APPEND sheet_draws
    -fill "rgba(255,214,120,0.35)" -stroke "${lit}" -strokewidth 1 -draw "roundrectangle ${l},190 ${r},219 6,6"
    -stroke none -fill "rgb(255,250,236)" -annotate +${tx}+211 "${name}"
    -fill "rgba(240,176,64,0.95)" -stroke "rgb(255,236,180)" -draw "roundrectangle ${l},224 ${r},253 6,6"
    -stroke none -fill "rgb(48,24,0)" -annotate +${tx}+245 "${name}")
endforeach()
samplegame_picture(system view_cg_p.png
  -size 480x256 xc:none -font @FONT@ -pointsize 16
  -fill "rgba(255,214,120,0.35)" -stroke "${lit}" -strokewidth 1
  -draw "roundrectangle 2,0 59,21 5,5" -draw "roundrectangle 118,0 181,21 5,5"
  -draw "roundrectangle 0,44 57,88 8,8"
  -fill "rgba(240,176,64,0.95)" -stroke "rgb(255,236,180)" -draw "roundrectangle 60,22 117,43 5,5"
  -stroke none -pointsize 13 -fill "rgb(255,250,236)" -annotate +12+16 "MUSIC" -annotate +125+16 "SCENE"
  -fill "rgb(48,24,0)" -annotate +79+38 "CG"
  -pointsize 16 -fill "rgb(255,250,236)" -annotate +8+73 "BACK"
  -fill none -stroke "${lit}" -strokewidth 3 -draw "roundrectangle 1,91 124,184 6,6"
  -fill "rgba(20,28,70,0.92)" -stroke "${edge}" -strokewidth 2 -draw "roundrectangle 161,81 306,180 8,8"
  -fill "rgb(8,10,24)" -stroke none -draw "rectangle 181,86 300,175"
  -fill "${dim}" -draw "circle 170,96 170,99" -draw "circle 170,131 170,134" -draw "circle 170,166 170,169"
  -fill "rgba(60,64,90)" -annotate +224+136 "?"
  -fill "rgba(40,44,70,0.55)" -stroke "rgba(120,128,170,0.6)" -strokewidth 2
  -draw "roundrectangle 315,81 460,180 8,8"
  -stroke "rgba(120,128,170,0.4)" -draw "line 335,91 440,170" -draw "line 440,91 335,170"
  -stroke none ${sheet_draws})

# ---- Page thumbnails ----
# gallery_event(CATEGORY ENTRY FOLDER NAME): the picture an entry's thumbnail
# is drawn from, its first variant in the game's gallery table (category
# 1-5, entry 0-49 within the category), found in the sample game's FOLDER.
set(gallery_events)
macro(gallery_event category entry folder name)
  list(APPEND gallery_events "${category}:${entry}:${folder}:${name}")
endmacro()
gallery_event(1 0 bgimage ev01a.png)
gallery_event(1 1 bgimage ev02a.png)
gallery_event(1 2 bgimage ev03a.png)
gallery_event(1 3 bgimage ev04a.png)
gallery_event(2 0 fgimage ch03a.png)

# "cg_CC_PP.png" (600 x 180) of every page of every category: entry i of the
# page (0-9) at ((i mod 5) x 120, (i div 5) x 90), 120 x 90; a background
# fills its thumbnail (centred, cropped), a sprite is shown whole on a dark
# ground. Places without an event picture stay clear.
foreach(category RANGE 1 5)
  math(EXPR c "${category} - 1")
  list(GET gallery_pages ${c} pages)
  foreach(page RANGE 1 ${pages})
    set(composites)
    set(sources)
    foreach(event IN LISTS gallery_events)
      string(REPLACE ":" ";" fields "${event}")
      list(GET fields 0 ec)
      list(GET fields 1 entry)
      list(GET fields 2 event_folder)
      list(GET fields 3 event_name)
      math(EXPR ep "${entry} / 10 + 1")
      if(NOT ec EQUAL category OR NOT ep EQUAL page)
        continue()
      endif()
      math(EXPR i "${entry} % 10")
      math(EXPR x "(${i} % 5) * 120")
      math(EXPR y "(${i} / 5) * 90")
      set(source ${SAMPLEGAME_WORK}/${event_folder}/${event_name})
      list(APPEND sources ${source})
      if(event_folder STREQUAL "fgimage")
        list(APPEND composites "(" -size 120x90 "gradient:rgb(52,58,96)-rgb(24,26,50)"
          "(" ${source} -resize 120x90 ")" -gravity center -composite ")")
      else()
        list(APPEND composites "(" ${source} -resize "120x90^" -gravity center -extent 120x90 ")")
      endif()
      list(APPEND composites -gravity NorthWest -geometry +${x}+${y} -composite)
    endforeach()
    set(thumbnails cg_0${category}_0${page}.png)
    samplegame_picture(system ${thumbnails} -size 600x180 xc:none ${composites})
    if(sources)
      # The event pictures are made by their own recipes.
      add_custom_command(OUTPUT ${SAMPLEGAME_WORK}/system/${thumbnails} APPEND DEPENDS ${sources})
    endif()
  endforeach()
endforeach()
