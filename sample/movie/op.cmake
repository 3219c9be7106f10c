# The opening movie "op.mpg" (played by scenario command 177 from the game
# folder, not an archive): five seconds of MPEG-1 video at 800 x 600 and
# MPEG audio. Pictures drawn with ImageMagick (the dawn sky of the title
# with its name, the hills with a line of the story) between which a sun
# rises; it fades in from black and out to black, over the first bars of
# the opening's music (bgm24). ffmpeg encodes it on one thread with exact
# bit output, so the same recipe gives the same bytes.
find_program(SAMPLEGAME_FFMPEG ffmpeg REQUIRED)

samplegame_picture(movie op_sky.png
  -size 800x600 "gradient:rgb(20,26,70)-rgb(250,170,130)"
  -fill "rgba(255,255,255,0.9)" -draw "circle 110,80 110,82" -draw "circle 300,50 300,51"
  -draw "circle 560,96 560,97" -draw "circle 720,40 720,42" -draw "circle 40,170 40,171"
  -fill "rgba(255,250,240,0.96)" -font @FONT@ -pointsize 72 -annotate +214+200 "DAWN LACE"
  -fill "rgba(255,232,200,0.95)" -pointsize 24 -annotate +256+250 "― 夜明けを編む物語 ―")
samplegame_picture(movie op_hills.png
  -size 800x600 xc:none
  -fill "rgb(36,40,84)" -draw "ellipse 200,600 460,150 180,360"
  -fill "rgb(48,52,98)" -draw "ellipse 640,620 420,170 180,360"
  -fill "rgba(255,244,230,0.90)" -font @FONT@ -pointsize 18 -annotate +214+560 "あの春の朝、ぼくたちは同じ空を見ていた。")
samplegame_picture(movie op_sun.png
  -size 140x140 xc:none
  -fill "rgba(255,240,200,0.35)" -draw "circle 70,70 70,2"
  -fill "rgb(255,222,150)" -draw "circle 70,70 70,24")

set(op_movie ${GAME_DIR}/op.mpg)
set(op_sky ${SAMPLEGAME_WORK}/movie/op_sky.png)
set(op_hills ${SAMPLEGAME_WORK}/movie/op_hills.png)
set(op_sun ${SAMPLEGAME_WORK}/movie/op_sun.png)
set(op_music ${SAMPLEGAME_WORK}/bgm/bgm24.ogg)
add_custom_command(OUTPUT ${op_movie}
  COMMAND ${SAMPLEGAME_FFMPEG} -nostdin -loglevel error -y
          -loop 1 -framerate 25 -i ${op_sky} -loop 1 -framerate 25 -i ${op_sun}
          -loop 1 -framerate 25 -i ${op_hills} -i ${op_music}
          -filter_complex "[0:v][1:v]overlay=x=330:y='430-t*36':shortest=1[risen];[risen][2:v]overlay=shortest=1,fade=t=in:st=0:d=0.6,fade=t=out:st=4.4:d=0.6,format=yuv420p[v];[3:a]afade=t=in:st=0:d=0.3,afade=t=out:st=4.2:d=0.8[a]"
          -map [v] -map [a] -t 5 -c:v mpeg1video -q:v 3 -g 12 -bf 0 -c:a mp2 -b:a 128k -ar 44100
          -threads 1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact -f mpeg ${op_movie}
  DEPENDS ${op_sky} ${op_sun} ${op_hills} ${op_music} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "samplegame: op.mpg" VERBATIM)
list(APPEND archives ${op_movie})
