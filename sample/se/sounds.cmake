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
