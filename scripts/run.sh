#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game from its staged game
# folder: in a window when a display is there, headless otherwise (then it
# plays the input script scripts/headless-run.input -- auto mode, twenty
# seconds of the story, then a close request answered with yes -- and ends
# by itself; WINPORT_HEADLESS_SCRIPT names another script,
# WINPORT_HEADLESS_SECONDS a close request in real time).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh default
cd build/default/game
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export WINPORT_BACKEND=headless
  export WINPORT_HEADLESS_SCRIPT="${WINPORT_HEADLESS_SCRIPT:-$PWD/../../../scripts/headless-run.input}"
fi
exec ./Dawnlace
