# The ending credits of the four routes (included from pictures.cmake; its
# colours ink, dim and lit are set): "<r>_credit_<n>.bmp" with r = k, m, r,
# t for routes 1-4, numbered from 0 to 20 (to 23 on route 4). Each is a
# full frame with a role and its names, the route's name and the picture's
# number in a corner; the first opens the roll, the last thanks the player.
# They cross-fade into one another, so they share one layout. Sixteen
# colours keep the bitmaps small (4 bits a pixel).

set(credit_routes k m r t)
set(credit_last 20 20 20 23)
set(credit_route_names "Kei" "Mizuki" "Rin" "Takumi")
# Background and accent of each route.
set(credit_back "rgb(10,16,40)" "rgb(8,28,24)" "rgb(36,12,24)" "rgb(24,14,40)")
set(credit_accent "rgb(150,180,255)" "rgb(140,230,190)" "rgb(255,170,190)" "rgb(200,170,255)")

set(credit_roles
  "Original Story" "Scenario" "Character Design" "Illustration" "Background Art"
  "Music" "Sound Effects" "Voice of Aoi" "Voice of Kei" "Voice of Rin" "Voice of Takumi"
  "Movie" "Programming" "Script" "Graphics" "Testing" "Design" "Producer" "Director"
  "Special Thanks" "Art Direction" "Sound Direction")
set(credit_names
  "Haruka Asano" "Ren Kisaragi" "Mio Tachibana" "Sora Hinase" "Yuki Morioka"
  "Nagi Shirakawa" "Kaede Amamiya" "Itsuki Minase" "Hikari Sakuma" "Tsubasa Ogura"
  "Akane Fujisaki" "Shion Kurata" "Touma Nishino" "Rui Hayami" "Kanon Ishida")
list(LENGTH credit_roles credit_role_count)
list(LENGTH credit_names credit_name_count)

foreach(route RANGE 0 3)
  list(GET credit_routes ${route} letter)
  list(GET credit_last ${route} last)
  list(GET credit_route_names ${route} route_name)
  list(GET credit_back ${route} back)
  list(GET credit_accent ${route} accent)
  math(EXPR route_number "${route} + 1")
  math(EXPR count "${last} + 1")
  foreach(n RANGE 0 ${last})
    set(draws)
    if(n EQUAL 0)
      list(APPEND draws
        -fill "${accent}" -pointsize 22 -annotate +0-90 "ENDING"
        -fill "${ink}" -pointsize 56 -annotate +0-20 "DAWN LACE"
        -fill "${accent}" -pointsize 24 -annotate +0+50 "${route_name}'s Route")
    elseif(n EQUAL last)
      list(APPEND draws
        -fill "${ink}" -pointsize 36 -annotate +0-40 "Thank you for playing"
        -fill "${accent}" -pointsize 22 -annotate +0+20 "STUDIO HAKUMEI"
        -fill "${dim}" -pointsize 18 -annotate +0+60 "夜明けを編む物語")
    else()
      math(EXPR role_index "(${n} - 1 + 3 * ${route}) % ${credit_role_count}")
      list(GET credit_roles ${role_index} role)
      list(APPEND draws -fill "${accent}" -pointsize 24 -annotate +0-80 "${role}")
      foreach(line RANGE 0 2)
        math(EXPR name_index "(${n} * 3 + ${line} + 5 * ${route}) % ${credit_name_count}")
        list(GET credit_names ${name_index} name)
        math(EXPR y "-20 + 44 * ${line}")
        if(y LESS 0)
          set(offset "+0${y}")
        else()
          set(offset "+0+${y}")
        endif()
        list(APPEND draws -fill "${ink}" -pointsize 30 -annotate ${offset} "${name}")
      endforeach()
    endif()
    samplegame_picture(system ${letter}_credit_${n}.bmp
      -size 800x600 "xc:${back}"
      -fill none -stroke "${accent}" -strokewidth 1 -draw "line 250,190 550,190" -draw "line 250,410 550,410"
      -stroke none -font @FONT@ -gravity center ${draws}
      -gravity southeast -fill "${dim}" -pointsize 13
      -annotate +16+12 "Route ${route_number} (${letter})  credit ${n} / ${last}"
      -gravity northwest -colors 16 -type Palette -compress None)
  endforeach()
endforeach()
