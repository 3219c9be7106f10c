# The sample game's music: the thirty tracks of the music room, each a short
# loop of a chord progression (see samplegame_music in tools/samplegame).
# The "a" tracks are other arrangements of the track before them.

# Melody step patterns over a chord's notes (k >= the chord's size climbs
# an octave).
set(rise 0 1 2 3 4 3 2 1)
set(broken 0 2 1 2 0 2 1 2)
set(climb 0 1 2 3 4 5 4 3)
set(wide 0 2 4 2 3 2 4 2)
set(lilt 0 1 2 1 2 1)
set(calm 0 2 3 2)
set(skip 0 0 2 1 3 1 2 1)

# Progressions.
set(home "C4 E4 G4" "G3 B3 D4" "A3 C4 E4" "F3 A3 C4")
set(rainy "A3 C4 E4" "F3 A3 C4" "C4 E4 G4" "G3 B3 D4")
set(evening "D4 F4 A4 C5" "G3 B3 D4 F4" "C4 E4 G4 B4" "A3 C4 E4 G4")
set(meadow "F3 A3 C4" "D4 F4 A4" "Bb3 D4 F4" "C4 E4 G4")
set(road "G3 B3 D4" "E4 G4 B4" "C4 E4 G4" "D4 F#4 A4")
set(tears "D4 F4 A4" "Bb3 D4 F4" "G3 Bb3 D4" "A3 C#4 E4")
set(night "Eb4 G4 Bb4" "C4 Eb4 G4" "Ab3 C4 Eb4" "Bb3 D4 F4")
set(shadow "E4 G4 B4" "C4 E4 G4" "G3 B3 D4" "D4 F#4 A4")
set(canon "D4 F#4 A4" "A3 C#4 E4" "B3 D4 F#4" "F#3 A3 C#4" "G3 B3 D4" "D4 F#4 A4" "G3 B3 D4" "A3 C#4 E4")
set(school "C4 E4 G4" "F3 A3 C4" "G3 B3 D4" "C4 E4 G4")
set(memory "F3 A3 C4 E4" "E4 G4 B4" "D4 F4 A4 C5" "C4 E4 G4")
set(city "A3 C#4 E4" "F#3 A3 C#4" "D4 F#4 A4" "E4 G#4 B4")
set(worry "C4 Eb4 G4" "Ab3 C4 Eb4" "F3 Ab3 C4" "G3 B3 D4")
set(festival "G3 B3 D4" "C4 E4 G4" "D4 F#4 A4" "G3 B3 D4")
set(sea "Bb3 D4 F4" "G3 Bb3 D4" "Eb4 G4 Bb4" "F3 A3 C4")

# Morning at the station.
samplegame_music(bgm01 TEMPO 104 WAVE pluck PATTERN ${rise} CHORDS ${home})
# The classroom.
samplegame_music(bgm02 TEMPO 112 WAVE triangle PATTERN ${skip} CHORDS ${school})
# Rain on the window.
samplegame_music(bgm03 TEMPO 84 WAVE sine PATTERN ${broken} CHORDS ${rainy})
samplegame_music(bgm03a TEMPO 76 WAVE pluck PATTERN ${calm} CHORDS ${rainy})
# Evening glow.
samplegame_music(bgm04 TEMPO 88 WAVE pluck PATTERN ${wide} CHORDS ${evening})
# A walk by the river.
samplegame_music(bgm05 TEMPO 100 WAVE triangle PATTERN ${rise} CHORDS ${meadow})
# The long road home.
samplegame_music(bgm06 TEMPO 96 WAVE pluck PATTERN ${climb} CHORDS ${road})
# Something is wrong.
samplegame_music(bgm07 TEMPO 80 WAVE sine PATTERN ${broken} CHORDS ${tears})
# Night sky.
samplegame_music(bgm08 TEMPO 72 WAVE sine PATTERN ${wide} CHORDS ${night})
samplegame_music(bgm08a TEMPO 72 WAVE pluck PATTERN ${lilt} CHORDS ${night})
# Footsteps in the dark.
samplegame_music(bgm09 TEMPO 92 WAVE triangle PATTERN ${broken} CHORDS ${shadow})
# An old song.
samplegame_music(bgm10 TEMPO 90 WAVE pluck PATTERN ${rise} CHORDS ${canon})
# The shopping street.
samplegame_music(bgm11 TEMPO 120 WAVE pluck PATTERN ${skip} CHORDS ${city})
# Remembering: the title's music, also the scene replay's (track 18 of the
# music room, whose order is the script module's track table).
samplegame_music(bgm12 TEMPO 80 WAVE sine PATTERN ${rise} CHORDS ${memory})
# Worries.
samplegame_music(bgm13 TEMPO 86 WAVE triangle PATTERN ${calm} CHORDS ${worry})
# The summer festival.
samplegame_music(bgm14 TEMPO 126 WAVE pluck PATTERN ${climb} CHORDS ${festival})
# By the sea.
samplegame_music(bgm15 TEMPO 94 WAVE sine PATTERN ${lilt} CHORDS ${sea})
# After school.
samplegame_music(bgm16 TEMPO 108 WAVE triangle PATTERN ${rise} CHORDS ${home})
# A quiet library.
samplegame_music(bgm17 TEMPO 78 WAVE pluck PATTERN ${broken} CHORDS ${memory})
# Lunch on the roof.
samplegame_music(bgm18 TEMPO 116 WAVE sine PATTERN ${skip} CHORDS ${meadow})
# Rain again.
samplegame_music(bgm19 TEMPO 82 WAVE triangle PATTERN ${lilt} CHORDS ${tears})
# Confession.
samplegame_music(bgm20 TEMPO 76 WAVE pluck PATTERN ${wide} CHORDS ${sea})
samplegame_music(bgm20a TEMPO 70 WAVE sine PATTERN ${calm} CHORDS ${sea})
# Late train.
samplegame_music(bgm21 TEMPO 98 WAVE sine PATTERN ${climb} CHORDS ${city})
# Hurrying.
samplegame_music(bgm22 TEMPO 132 WAVE triangle PATTERN ${broken} CHORDS ${road})
# The ending credits of routes 1-3 (not in the music room).
samplegame_music(bgm22a TEMPO 92 WAVE pluck PATTERN ${rise} CHORDS ${road})
# A letter.
samplegame_music(bgm23 TEMPO 84 WAVE pluck PATTERN ${calm} CHORDS ${evening})
# Gathering clouds: the opening movie's music (track 27).
samplegame_music(bgm24 TEMPO 90 WAVE sine PATTERN ${rise} CHORDS ${worry})
# A new morning.
samplegame_music(bgm25 TEMPO 102 WAVE pluck PATTERN ${wide} CHORDS ${canon})
# Ending.
samplegame_music(bgm26 TEMPO 88 WAVE pluck PATTERN ${rise} CHORDS ${school})
samplegame_music(bgm26a TEMPO 80 WAVE triangle PATTERN ${lilt} CHORDS ${school})
