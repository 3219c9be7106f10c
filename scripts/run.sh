#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game from its staged game
# folder: in a window when a display is there, headless otherwise (then it
# plays for WINPORT_HEADLESS_SECONDS, default 10, and ends by itself).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh default
cd build/default/game
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export WINPORT_BACKEND=headless
  export WINPORT_HEADLESS_SECONDS="${WINPORT_HEADLESS_SECONDS:-10}"
fi
exec ./Dawnlace
