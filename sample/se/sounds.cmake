# The sample game's sound effects (see samplegame_sound in tools/samplegame):
# the screens' button sounds and the scenes' effects. "rain" is made to loop.

# A button press and a soft cancel.
samplegame_sound(se click
  PIECES "synth 0.06 sine 1760 sine 2640 fade q 0.002 0.06 0.055"
  EFFECTS gain -n -4)
samplegame_sound(se cancel
  PIECES "synth 0.05 sine 1320 fade q 0.002 0.05 0.045" "synth 0.08 sine 880 fade q 0.002 0.08 0.07"
  EFFECTS gain -n -5)
# The message window's button click: a short, soft tick, a breath of
# noise and a muted tone.
samplegame_sound(se sys_a002
  PIECES "synth 0.008 pinknoise highpass 1500 fade q 0.001 0.008 0.006"
         "synth 0.05 sine 1400 sine 2100 fade q 0.001 0.05 0.048"
  EFFECTS lowpass 5000 gain -n -8)
# A knock at the door: two dull thumps, then a latch.
samplegame_sound(se door
  PIECES "synth 0.22 brownnoise lowpass 260 fade q 0.002 0.22 0.2"
         "synth 0.3 brownnoise lowpass 260 fade q 0.002 0.3 0.28"
         "synth 0.12 whitenoise bandpass 1800 300 fade q 0.001 0.12 0.11 pad 0.2 0"
  EFFECTS gain -6 reverb 30 gain -n -2)
# A two-tone bell.
samplegame_sound(se chime
  PIECES "synth 0.9 sine %15 sine %22 sine %27 fade l 0.003 0.9 0.85"
         "synth 1.6 sine %12 sine %19 sine %24 fade l 0.003 1.6 1.55"
  EFFECTS gain -6 reverb 50 gain -n -4)
# A page turned.
samplegame_sound(se page
  PIECES "synth 0.35 pinknoise highpass 1800 fade h 0.12 0.35 0.2"
  EFFECTS gain -n -8)
# Footsteps on a corridor.
samplegame_sound(se steps
  PIECES "synth 0.09 brownnoise lowpass 600 fade q 0.002 0.09 0.08 pad 0 0.3"
         "synth 0.09 brownnoise lowpass 520 fade q 0.002 0.09 0.08 pad 0 0.3"
         "synth 0.09 brownnoise lowpass 600 fade q 0.002 0.09 0.08 pad 0 0.3"
         "synth 0.09 brownnoise lowpass 520 fade q 0.002 0.09 0.08 pad 0 0.3"
  EFFECTS gain -6 reverb 40 gain -n -3)
# A mail arriving on the phone.
samplegame_sound(se mail
  PIECES "synth 0.09 sine 1320 fade q 0.003 0.09 0.03 pad 0 0.05" "synth 0.16 sine 1760 fade q 0.003 0.16 0.08"
  EFFECTS gain -n -6)
# Rain, made to loop: it begins and ends at the same level.
samplegame_sound(se rain
  PIECES "synth 4 pinknoise lowpass 3200 highpass 300 tremolo 0.5 20"
  EFFECTS gain -n -12)
# The choice screen: a light glassy blip as the pointer comes onto a panel
# (se102) and a brighter two-note confirmation when one is chosen (se01).
samplegame_sound(se se102
  PIECES "synth 0.07 sine 2093 sine 3136 fade q 0.002 0.07 0.06"
  EFFECTS reverb 20 gain -n -10)
samplegame_sound(se se01
  PIECES "synth 0.08 triangle 1568 sine 3136 fade q 0.002 0.08 0.05"
         "synth 0.22 triangle 2093 sine 4186 fade q 0.002 0.22 0.2"
  EFFECTS reverb 35 gain -n -5)

# The screens' cancel and back button: a soft falling pair of notes.
samplegame_sound(se sys_c001
  PIECES "synth 0.06 triangle 1175 sine 2350 fade q 0.002 0.06 0.05"
         "synth 0.12 triangle 784 sine 1568 fade q 0.002 0.12 0.1"
  EFFECTS reverb 15 gain -n -6)

# The save and load screens' voices: the save screen's greetings (sva), the
# line after a save (svb) and the load screen's greetings (lda), short
# phrases of one bright voice. A syllable "V:F:T:S" is vowel V gliding from
# F to T semitones above the voice's pitch over S hundredths of a second;
# each phrase follows the vowels of its line.
set(screen_vowel_a "equalizer 800 1.5q +12 equalizer 1250 1.5q +9")
set(screen_vowel_i "equalizer 320 1.5q +10 equalizer 2500 1.5q +12")
set(screen_vowel_u "equalizer 350 1.5q +12 equalizer 900 1.5q +8")
set(screen_vowel_e "equalizer 500 1.5q +11 equalizer 1900 1.5q +10")
set(screen_vowel_o "equalizer 520 1.5q +12 equalizer 900 1.5q +9")
function(screen_voice name)
  set(pieces)
  foreach(syllable IN LISTS ARGN)
    string(REPLACE ":" ";" parts "${syllable}")
    list(GET parts 0 vowel)
    list(GET parts 1 from)
    list(GET parts 2 to)
    list(GET parts 3 length)
    if(length GREATER_EQUAL 100 OR length LESS 10)
      message(FATAL_ERROR "screen_voice: syllable ${syllable} of ${name} is not 0.1 to 0.99 s")
    endif()
    math(EXPR from "${from} - 5")  # the voice's pitch: five semitones under A4
    math(EXPR to "${to} - 5")
    math(EXPR fall "${length} * 2 / 3")
    list(APPEND pieces "synth 0.${length} sawtooth %${from}:%${to} lowpass 3200 ${screen_vowel_${vowel}} fade h 0.03 0.${length} 0.${fall} vol 0.3 pad 0 0.02")
  endforeach()
  samplegame_sound(se ${name} PIECES ${pieces} EFFECTS highpass 140 gain -6 reverb 15 gain -n -3)
endfunction()
screen_voice(sva0001 o:0:1:12 o:1:1:12 i:1:2:12 e:2:3:14 e:3:3:12 u:2:2:12 u:2:4:12 u:4:7:24)  # どこにセーブする？
screen_voice(sva0002 e:1:2:14 e:2:2:12 u:2:1:12 i:1:2:12 e:2:1:12 o:1:3:12 u:3:6:24)        # セーブしておく？
screen_voice(sva0003 i:0:2:12 o:2:2:14 u:2:1:12 i:1:2:12 o:2:3:16 o:3:2:12 a:2:0:26)        # 記録しようか
screen_voice(svb0001 e:2:3:14 e:3:3:12 u:3:2:12 i:2:3:12 a:3:2:14 o:2:-1:28)                # セーブしたよ
screen_voice(svb0002 a:1:3:14 o:3:2:12 o:2:2:12 i:2:3:12 a:3:2:12 a:2:1:12 a:1:2:12 e:2:-1:28)  # ちゃんと残したからね
screen_voice(svb0003 i:2:4:12 o:4:3:14 u:3:3:12 a:3:4:14 a:4:4:12 o:4:2:12 u:2:5:22)        # 記録完了！
screen_voice(lda0001 o:0:1:12 o:1:1:12 a:1:2:12 a:2:2:12 a:2:3:12 i:3:2:12 e:2:2:12 u:2:5:24)  # どこから始める？
screen_voice(lda0002 u:1:2:12 u:2:2:12 i:2:3:14 a:3:2:12 a:2:2:12 a:2:1:12 e:1:-1:28)      # 続きからだね
screen_voice(lda0003 o:0:1:14 o:1:2:12 i:2:3:12 e:3:2:12 i:2:1:12 e:1:-1:26)                # 思い出して
# The configuration screen's greetings (cfa), in the same voice.
screen_voice(cfa0001 e:0:2:12 i:2:3:12 u:3:2:12 o:2:1:12 o:1:2:12 i:2:4:14 e:4:3:12 u:3:0:26)  # 設定を変えよう
screen_voice(cfa0002 o:1:2:12 o:2:3:12 i:3:2:12 i:2:2:12 o:2:3:12 i:3:1:12 e:1:-1:28)         # お好みでどうぞ
screen_voice(cfa0003 i:1:3:14 a:3:2:12 o:2:2:12 u:2:4:12 i:4:2:12 o:2:-1:28)                   # 聞きやすくしよう

# The title's greetings (ttl), one when the title comes up, and the
# farewells (bye) heard out before the game ends, in the same voice.
screen_voice(ttl0001 o:2:2:12 a:2:3:12 e:3:3:12 i:3:2:12 a:2:2:12 a:2:1:12 i:1:-1:28)        # おかえりなさい
screen_voice(ttl0002 o:2:4:16 o:4:3:14 o:3:2:14 o:2:-1:30)                                   # ようこそ
screen_voice(ttl0003 a:1:2:12 a:2:3:12 a:3:3:12 e:3:4:14 a:4:2:14 e:2:-1:30)                  # また会えたね
screen_voice(bye0001 a:3:3:14 a:3:2:14 e:2:-2:36)                                            # またね
screen_voice(bye0002 o:1:2:12 u:2:3:12 a:3:3:12 e:3:2:12 a:2:1:14 a:1:-2:34)                 # おつかれさま
screen_voice(bye0003 a:2:3:14 o:3:3:14 o:3:2:14 a:2:1:14 a:1:-3:38)                          # さようなら
