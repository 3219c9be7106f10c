# The sample game's sounds: short mono Ogg Vorbis files synthesised with sox
# and encoded with oggenc at build time. Every sox run is repeatable (-R: fixed
# seeds for noise and plucked strings) and undithered (-D), and every Ogg
# stream has a serial number taken from its name, so the same recipe gives the
# same bytes. Intermediate WAVE files stay outside the packed folders.
find_program(SAMPLEGAME_SOX sox REQUIRED)
find_program(SAMPLEGAME_OGGENC oggenc REQUIRED)

# Sounds are synthesised at 44.1 kHz (sox plucks strings at no lower rate)
# and stored at 22.05 kHz.
set(SAMPLEGAME_RATE 44100)
set(SAMPLEGAME_SOUND_WORK ${SAMPLEGAME_WORK}/sound-work)
# Output side of every final sox run: 16-bit PCM at the stored rate in a
# plain WAVE header, the form oggenc reads.
set(SAMPLEGAME_PCM -r 22050 -c 1 -b 16 -e signed-integer -t wavpcm)

# A fixed Ogg serial number for FOLDER/NAME.
function(samplegame_serial out folder name)
  string(MD5 digest "${folder}/${name}")
  string(SUBSTRING "${digest}" 0 7 digest)
  math(EXPR serial "0x${digest}")
  set(${out} ${serial} PARENT_SCOPE)
endfunction()

# The sox command that writes the pieces SPECS (strings of sox effects, each
# beginning with "synth") one after another into FILE, in one run: each
# piece is an effects chain of its own, the chains separated by ":".
function(samplegame_sequence out file)
  set(command ${SAMPLEGAME_SOX} -R -D -r ${SAMPLEGAME_RATE} -n -c 1 -t sox ${file})
  set(first TRUE)
  foreach(spec IN LISTS ARGN)
    separate_arguments(effects UNIX_COMMAND "${spec}")
    if(NOT first)
      list(APPEND command :)
    endif()
    list(APPEND command ${effects})
    set(first FALSE)
  endforeach()
  set(${out} COMMAND ${command} PARENT_SCOPE)
endfunction()

# The semitone distance of a note name ("C4", "F#3", "Bb2") from A4, as sox
# takes it after "%".
function(samplegame_semitones out note)
  if(NOT note MATCHES "^([A-G])(#|b)?(-?[0-9])$")
    message(FATAL_ERROR "samplegame: bad note name \"${note}\"")
  endif()
  set(letters C D E F G A B)
  set(steps 0 2 4 5 7 9 11)
  list(FIND letters "${CMAKE_MATCH_1}" index)
  list(GET steps ${index} step)
  if(CMAKE_MATCH_2 STREQUAL "#")
    math(EXPR step "${step} + 1")
  elseif(CMAKE_MATCH_2 STREQUAL "b")
    math(EXPR step "${step} - 1")
  endif()
  math(EXPR semitones "(${CMAKE_MATCH_3} - 4) * 12 + ${step} - 9")
  set(${out} ${semitones} PARENT_SCOPE)
endfunction()

# Runs the sox COMMAND lines given (each a list after its "COMMAND"), whose
# last one writes WAV, then encodes WAV as FOLDER/NAME.ogg.
function(samplegame_encode folder name wav)
  set(out ${SAMPLEGAME_WORK}/${folder}/${name}.ogg)
  samplegame_serial(serial ${folder} ${name})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SAMPLEGAME_WORK}/${folder}
            ${SAMPLEGAME_SOUND_WORK}/${folder}
    ${ARGN}
    COMMAND ${SAMPLEGAME_OGGENC} -Q -q 0 --serial ${serial} -o ${out} ${wav}
    DEPENDS ${PROJECT_SOURCE_DIR}/sample/${folder}/sounds.cmake
            ${PROJECT_SOURCE_DIR}/tools/samplegame/Sounds.cmake
    COMMENT "samplegame: ${folder}/${name}.ogg" VERBATIM)
  set_property(GLOBAL APPEND PROPERTY SAMPLEGAME_FILES_${folder} ${out})
endfunction()

# samplegame_sound(FOLDER NAME PIECES spec... [EFFECTS effect...]): the
# sound FOLDER/NAME.ogg is the PIECES played one after another (each a string
# of sox effects beginning with "synth"), then passed through EFFECTS.
function(samplegame_sound folder name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "PIECES;EFFECTS")
  if(NOT arg_PIECES)
    message(FATAL_ERROR "samplegame: sound ${folder}/${name} has no pieces")
  endif()
  set(work ${SAMPLEGAME_SOUND_WORK}/${folder}/${name})
  samplegame_sequence(pieces ${work}.sox ${arg_PIECES})
  samplegame_encode(${folder} ${name} ${work}.wav ${pieces}
    COMMAND ${SAMPLEGAME_SOX} -R -D ${work}.sox ${SAMPLEGAME_PCM} ${work}.wav ${arg_EFFECTS})
endfunction()

# samplegame_music(NAME TEMPO bpm WAVE kind PATTERN steps... CHORDS chord...):
# a loop of one bar a chord. Each chord is a string of note names, lowest
# first ("A3 C4 E4"). Over every bar the melody plays the eighth notes of
# PATTERN on WAVE (pluck, sine, triangle, square ...): a step k is the chord's
# note k, an octave higher for every pass over the chord's notes; the bass
# plays the chord's lowest note an octave down twice a bar; a soft pad holds
# the chord. The melody is softened above 5 kHz; the three are mixed, given a
# little room and brought to a common level.
function(samplegame_music name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEMPO;WAVE" "PATTERN;CHORDS")
  if(NOT arg_TEMPO OR NOT arg_WAVE OR NOT arg_PATTERN OR NOT arg_CHORDS)
    message(FATAL_ERROR "samplegame: music ${name} needs TEMPO, WAVE, PATTERN and CHORDS")
  endif()
  math(EXPR beat "${SAMPLEGAME_RATE} * 60 / ${arg_TEMPO}")
  math(EXPR step "${beat} / 2")
  math(EXPR stepTail "${step} * 3 / 4")
  list(LENGTH arg_PATTERN steps)
  math(EXPR bar "${step} * ${steps}")
  math(EXPR half "${bar} / 2")
  math(EXPR halfTail "${half} / 2")
  math(EXPR barEdge "${bar} / 4")

  set(melody)
  set(bass)
  set(pad)
  foreach(chord IN LISTS arg_CHORDS)
    string(REPLACE " " ";" notes "${chord}")
    set(tones)
    foreach(note IN LISTS notes)
      samplegame_semitones(tone ${note})
      list(APPEND tones ${tone})
    endforeach()
    list(LENGTH tones count)
    foreach(k IN LISTS arg_PATTERN)
      math(EXPR index "${k} % ${count}")
      list(GET tones ${index} tone)
      math(EXPR tone "${tone} + ${k} / ${count} * 12")
      list(APPEND melody "synth ${step}s ${arg_WAVE} %${tone} fade h 0.004 ${step}s ${stepTail}s")
    endforeach()
    list(GET tones 0 root)
    math(EXPR root "${root} - 12")
    set(piece "synth ${half}s triangle %${root} fade h 0.01 ${half}s ${halfTail}s")
    list(APPEND bass "${piece}" "${piece}")
    set(voices)
    foreach(tone IN LISTS tones)
      list(APPEND voices sine %${tone})
    endforeach()
    string(REPLACE ";" " " voices "${voices}")
    list(APPEND pad "synth ${bar}s ${voices} fade h ${barEdge}s ${bar}s ${barEdge}s")
  endforeach()

  set(work ${SAMPLEGAME_SOUND_WORK}/bgm/${name})
  samplegame_sequence(melody ${work}.melody.sox ${melody})
  samplegame_sequence(bass ${work}.bass.sox ${bass})
  samplegame_sequence(pad ${work}.pad.sox ${pad})
  samplegame_encode(bgm ${name} ${work}.wav ${melody} ${bass} ${pad}
    COMMAND ${SAMPLEGAME_SOX} -R -D -m -v 0.45 "|${SAMPLEGAME_SOX} -R -D ${work}.melody.sox -p lowpass 5000"
            -v 0.3 ${work}.bass.sox -v 0.2 ${work}.pad.sox ${SAMPLEGAME_PCM} ${work}.wav
            gain -6 reverb 35 50 60 gain -n -3)
endfunction()
