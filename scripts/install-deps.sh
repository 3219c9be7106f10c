#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Idempotent and non-interactive; run as root (or with sudo available).
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev lld
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries the engine and the platform layer are built on
  libsdl2-dev libloki-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev
  libvorbis-dev libogg-dev libfreetype-dev libfontconfig-dev
  # Japanese gothic and mincho fonts that serve the game's face names
  fonts-ipafont-gothic fonts-ipafont-mincho
  # MPEG Layer III decoding behind the audio compression manager
  libmpg123-dev
  # demuxing, decoding and colour conversion behind the movie filter graph
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libswresample-dev
  # audio tools whose files and decodes the audio tests compare against
  sox ffmpeg lame
  # the sample game's sounds: synthesised with sox, encoded with oggenc
  vorbis-tools
  # Ogg Vorbis files the sound module's tests decode (made by nobody here)
  sound-theme-freedesktop
  # image tools used to make test images
  imagemagick
  # a virtual display for the windowed run when none is present (optional)
  xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
# The package manager's own output goes to a log; its tail is shown only
# when something fails.
log="${TMPDIR:-/tmp}/dawnlace-install-deps.log"
echo "Installing ${#missing[@]} missing Debian packages (compilers, test frameworks and the" \
  "libraries the game is built on): ${missing[*]}"
echo "This runs once; the package manager's output goes to $log."
export DEBIAN_FRONTEND=noninteractive
if ! { $SUDO apt-get update -qq && \
       $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
     </dev/null >"$log" 2>&1; then
  echo "Installing the packages failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
echo "Installed."
