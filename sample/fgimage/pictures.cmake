# The characters of the sample game ("fgimage"): standing figures with soft
# edges, drawn on a transparent ground and blurred in their alpha only.

# Yui, in her school uniform (an odd width on purpose: the scene centres
# sprites by half their width).
samplegame_picture(fgimage ch01a.png
  -size 301x560 xc:none -stroke none
  -fill "rgb(60,40,36)" -draw "ellipse 150,110 78,96 0,360" -draw "polygon 74,110 226,110 240,300 60,300"
  -fill "rgb(252,226,206)" -draw "ellipse 150,118 56,66 0,360" -draw "rectangle 136,176 164,210"
  -fill "rgb(60,40,36)" -draw "polygon 92,60 208,60 204,96 150,78 96,98"
  -fill "rgb(40,44,90)" -draw "polygon 84,206 216,206 240,400 60,400"
  -fill "rgb(250,250,255)" -draw "polygon 126,206 174,206 150,260"
  -fill "rgb(200,40,60)" -draw "polygon 142,230 158,230 150,250"
  -fill "rgb(56,60,110)" -draw "polygon 60,396 240,396 270,500 30,500"
  -fill "rgb(252,226,206)" -draw "rectangle 100,500 130,560" -draw "rectangle 170,500 200,560"
  -fill "rgb(40,30,30)" -draw "circle 128,118 128,110" -draw "circle 172,118 172,110"
  -channel A -blur 0x2 +channel)

# Minato, in a jacket.
samplegame_picture(fgimage ch02a.png
  -size 240x500 xc:none -stroke none
  -fill "rgb(30,30,40)" -draw "ellipse 120,84 60,66 0,360"
  -fill "rgb(246,220,200)" -draw "ellipse 120,96 48,56 0,360" -draw "rectangle 106,146 134,176"
  -fill "rgb(30,30,40)" -draw "polygon 70,44 170,44 166,70 120,58 74,70"
  -fill "rgb(70,90,80)" -draw "polygon 50,170 190,170 214,360 26,360"
  -fill "rgb(230,230,220)" -draw "polygon 104,170 136,170 120,220"
  -fill "rgb(50,50,64)" -draw "polygon 50,356 190,356 180,500 130,500 120,400 110,400 100,500 60,500"
  -fill "rgb(30,24,24)" -draw "circle 102,96 102,89" -draw "circle 138,96 138,89"
  -channel A -blur 0x2 +channel)

# The teacher (a gallery picture: she first appears as a preloaded sprite).
samplegame_picture(fgimage ch03a.png
  -size 260x520 xc:none -stroke none
  -fill "rgb(110,70,40)" -draw "ellipse 130,96 70,80 0,360" -draw "ellipse 130,180 50,70 0,360"
  -fill "rgb(250,228,210)" -draw "ellipse 130,104 50,58 0,360" -draw "rectangle 116,156 144,186"
  -fill "rgb(110,70,40)" -draw "polygon 78,50 182,50 178,82 130,64 82,82"
  -fill "rgb(150,60,80)" -draw "polygon 62,182 198,182 226,420 34,420"
  -fill "rgb(240,236,230)" -draw "polygon 112,182 148,182 130,230"
  -fill "rgb(80,50,60)" -draw "polygon 48,416 212,416 200,520 60,520"
  -fill "rgb(40,30,30)" -draw "circle 112,104 112,97" -draw "circle 148,104 148,97"
  -channel A -blur 0x2 +channel)
