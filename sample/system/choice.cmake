# The choice panels (242 x 164 each, one under the other): plain at y 0,
# hovered at 164, chosen (the flash) at 328; the sparkle 11 x 11 at
# (0, 500). The text of a choice is drawn over the band at y 68-93 of its
# panel.
set(choice_plain_edge "rgb(196,208,255)")
set(choice_lit_edge "rgb(255,214,120)")
# choice_panel(OUT TOP FILL EDGE EDGE_WIDTH INNER BAND MARK): a panel whose
# top edge is at y TOP of the sheet: its shadow, body, inner line, the text
# band with a mark at each end and an ornament over and under the band.
macro(choice_panel out top fill edge edge_width inner band mark)
  math(EXPR _shadow_top "${top} + 8")
  math(EXPR _shadow_bottom "${top} + 161")
  math(EXPR _body_top "${top} + 3")
  math(EXPR _body_bottom "${top} + 156")
  math(EXPR _inner_top "${top} + 10")
  math(EXPR _inner_bottom "${top} + 149")
  math(EXPR _band_top "${top} + 64")
  math(EXPR _band_bottom "${top} + 98")
  math(EXPR _mid "${top} + 81")
  math(EXPR _mark_top "${top} + 76")
  math(EXPR _mark_bottom "${top} + 86")
  math(EXPR _over "${top} + 38")
  math(EXPR _under "${top} + 122")
  math(EXPR _over_top "${top} + 34")
  math(EXPR _over_bottom "${top} + 42")
  math(EXPR _under_top "${top} + 118")
  math(EXPR _under_bottom "${top} + 126")
  list(APPEND ${out}
    -fill "rgba(0,0,0,0.35)" -stroke none -draw "roundrectangle 6,${_shadow_top} 239,${_shadow_bottom} 18,18"
    -fill "${fill}" -stroke "${edge}" -strokewidth ${edge_width}
    -draw "roundrectangle 3,${_body_top} 236,${_body_bottom} 18,18"
    -fill none -stroke "${inner}" -strokewidth 1 -draw "roundrectangle 10,${_inner_top} 229,${_inner_bottom} 12,12"
    -fill "${band}" -stroke none -draw "rectangle 12,${_band_top} 227,${_band_bottom}"
    -fill "${mark}" -draw "polygon 20,${_mid} 25,${_mark_top} 30,${_mid} 25,${_mark_bottom}"
    -draw "polygon 212,${_mid} 217,${_mark_top} 222,${_mid} 217,${_mark_bottom}"
    -stroke "${mark}" -strokewidth 1 -draw "line 70,${_over} 110,${_over}" -draw "line 132,${_over} 172,${_over}"
    -draw "line 70,${_under} 110,${_under}" -draw "line 132,${_under} 172,${_under}" -stroke none
    -draw "polygon 121,${_over_top} 125,${_over} 121,${_over_bottom} 117,${_over}"
    -draw "polygon 121,${_under_top} 125,${_under} 121,${_under_bottom} 117,${_under}")
endmacro()
set(choice_args)
choice_panel(choice_args 0 "rgba(14,22,58,0.88)" "${choice_plain_edge}" 2 "rgba(170,182,230,0.55)"
  "rgba(40,56,120,0.75)" "rgb(170,182,230)")
choice_panel(choice_args 164 "rgba(52,80,170,0.92)" "${choice_lit_edge}" 3 "rgba(255,236,180,0.70)"
  "rgba(90,120,220,0.80)" "${choice_lit_edge}")
choice_panel(choice_args 328 "rgba(255,226,150,0.78)" white 3 "rgba(255,255,255,0.90)"
  "rgba(255,255,255,0.55)" white)
samplegame_picture(system select_p.png
  -size 242x511 xc:none ${choice_args}
  -fill "rgba(255,255,230,0.45)" -stroke none -draw "circle 5,505 5,509"
  -fill white -draw "polygon 5,500 6,504 10,505 6,506 5,510 4,506 0,505 4,504")
