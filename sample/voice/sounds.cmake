# The sample game's voices (see samplegame_sound in tools/samplegame): short
# phrases of vowel-like syllables, one file a line of dialogue, named by the
# speaker's prefix (aoi, kei, rin, tak) and a number.

# Formant boosts giving each vowel its colour.
set(vowel_a "equalizer 800 1.5q +12 equalizer 1250 1.5q +9")
set(vowel_i "equalizer 320 1.5q +10 equalizer 2500 1.5q +12")
set(vowel_u "equalizer 350 1.5q +12 equalizer 900 1.5q +8")
set(vowel_e "equalizer 500 1.5q +11 equalizer 1900 1.5q +10")
set(vowel_o "equalizer 520 1.5q +12 equalizer 900 1.5q +9")

# sample_voice(NAME BASE syllable...): BASE is the speaker's pitch in
# semitones from A4; a syllable "V:F:T:S" is vowel V, its pitch gliding from
# BASE + F to BASE + T semitones over S hundredths of a second.
function(sample_voice name base)
  set(pieces)
  foreach(syllable IN LISTS ARGN)
    string(REPLACE ":" ";" parts "${syllable}")
    list(GET parts 0 vowel)
    list(GET parts 1 from)
    list(GET parts 2 to)
    list(GET parts 3 length)
    math(EXPR from "${base} + ${from}")
    math(EXPR to "${base} + ${to}")
    math(EXPR fall "${length} * 2 / 3")
    set(seconds "0.${length}")
    if(length GREATER_EQUAL 100)
      message(FATAL_ERROR "sample_voice: syllable ${syllable} of ${name} is a second or longer")
    endif()
    if(length LESS 10)
      set(seconds "0.0${length}")
    endif()
    list(APPEND pieces "synth ${seconds} sawtooth %${from}:%${to} lowpass 3000 ${vowel_${vowel}} fade h 0.03 ${seconds} 0.${fall} vol 0.3 pad 0 0.02")
  endforeach()
  samplegame_sound(voice ${name} PIECES ${pieces} EFFECTS highpass 120 gain -6 reverb 12 gain -n -3)
endfunction()

# aoi: bright and quick.
sample_voice(aoi0001 -7 a:0:2:14 o:2:1:16 i:1:3:12 e:3:0:22)
sample_voice(aoi0002 -7 e:0:0:12 a:2:4:18 u:3:1:14 o:1:-1:26)
sample_voice(aoi0003 -7 i:2:2:10 a:3:5:16 a:5:2:30)
# kei: low and even.
sample_voice(kei0001 -26 o:0:0:18 a:1:0:18 e:0:-1:16 u:-1:-2:24)
sample_voice(kei0002 -26 a:0:2:20 i:1:0:14 o:0:-2:28)
# rin: soft and high.
sample_voice(rin0001 -4 u:0:1:16 i:1:2:14 a:2:0:20 e:0:-1:26)
sample_voice(rin0002 -4 a:0:3:14 o:3:3:12 i:2:0:14 u:0:-2:24)
# tak: deep and slow.
sample_voice(tak0001 -29 a:0:0:22 o:-1:-1:20 e:0:-2:30)
sample_voice(tak0002 -29 i:0:2:18 a:2:0:22 u:0:-3:28)
# mob: a passer-by, of no speaker group.
sample_voice(mob0001 -16 e:0:1:14 a:1:3:16 o:2:0:24)

# The voice-volume page's sample lines: one of each speaker group and one
# of a voice of no group.
sample_voice(aoi0101 -7 o:0:2:12 a:2:4:14 e:4:3:12 i:3:5:12 o:5:1:24)
sample_voice(kei0101 -26 a:0:1:16 i:1:1:14 e:1:0:16 o:0:-2:24)
sample_voice(rin0101 -4 i:0:2:14 u:2:2:12 e:2:3:14 a:3:0:24)
sample_voice(tak0101 -29 o:0:-1:20 e:-1:0:18 a:0:-3:28)
sample_voice(mob0101 -16 a:0:2:14 i:2:1:14 o:1:-1:24)
