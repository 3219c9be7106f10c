#!/usr/bin/env bash
# Checks the script module's layering: a file of Script/src/<folder> includes
# headers of its own folder or of folders below it, always as "<folder>/X.h".
#   check-script-layers.sh [SRC_DIR]   check SRC_DIR (default: Script/src)
#   check-script-layers.sh --self-test plant an upward include in a copy and
#                                      check that it is caught
set -euo pipefail

# Lowest first. A folder may include its own headers and those of the folders
# before it in this list; where a lower one must reach up, the higher side
# registers what it offers (a function table or a hook set at start-up).
LAYERS=(core scenario scene story saves screens host)

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

declare -A ranks=()
for i in "${!LAYERS[@]}"; do ranks["${LAYERS[$i]}"]="$i"; done

check() {
  local src="$1" failures=0 file folder rank line target target_rank
  if [[ ! -d "$src" ]]; then echo "no such folder: $src" >&2; return 2; fi
  local -A headers=()  # the module's header names
  while IFS= read -r file; do headers["${file##*/}"]=1; done < <(find "$src" -mindepth 2 -name '*.h')
  local include_line='^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)"'
  # Nothing at the top: every file belongs to a subsystem.
  while IFS= read -r file; do
    echo "${file#"$src"/}: not in a subsystem folder"
    failures=$((failures + 1))
  done < <(find "$src" -maxdepth 1 -type f | sort)
  while IFS= read -r file; do
    folder="${file#"$src"/}"
    folder="${folder%%/*}"
    rank="${ranks[$folder]:--1}"
    if [[ "$rank" -lt 0 ]]; then
      echo "${file#"$src"/}: folder '$folder' is not one of the layers (${LAYERS[*]})"
      failures=$((failures + 1))
      continue
    fi
    while IFS= read -r line; do
      [[ "$line" =~ $include_line ]] || continue
      target="${BASH_REMATCH[2]}"
      if [[ "$target" != */* ]]; then
        # A header of the module named without its folder.
        if [[ -n "${headers[$target]:-}" ]]; then
          echo "${file#"$src"/}:${BASH_REMATCH[1]}: \"$target\" is included without its folder"
          failures=$((failures + 1))
        fi
        continue
      fi
      target_rank="${ranks[${target%%/*}]:--1}"
      [[ "$target_rank" -lt 0 ]] && continue  # another library's header
      if [[ "$target_rank" -gt "$rank" ]]; then
        echo "${file#"$src"/}:${BASH_REMATCH[1]}: $folder includes \"$target\" from a higher layer"
        failures=$((failures + 1))
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  done < <(find "$src" -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
  if [[ "$failures" -gt 0 ]]; then
    echo "script layers (${LAYERS[*]}): $failures wrong include(s)"
    return 1
  fi
  echo "script layers (${LAYERS[*]}): every include points down or across"
}

self_test() {
  local src="$1" scratch output
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' RETURN
  cp -r "$src" "$scratch/src"
  check "$scratch/src" >/dev/null || { echo "self-test: the tree itself fails"; return 1; }
  echo '#include "story/Message.h"' >>"$scratch/src/scene/SceneDraw.cpp"
  echo '#include "Settings.h"' >>"$scratch/src/scene/SceneMotion.cpp"
  if output="$(check "$scratch/src")"; then
    echo "self-test: the planted includes were not caught"
    return 1
  fi
  grep -q 'scene/SceneDraw.cpp:[0-9]*: scene includes "story/Message.h" from a higher layer' <<<"$output" &&
    grep -q 'scene/SceneMotion.cpp:[0-9]*: "Settings.h" is included without its folder' <<<"$output" || {
    echo "self-test: the report does not name the planted includes:"
    echo "$output"
    return 1
  }
  echo "self-test: an upward include and a folderless one are caught"
}

if [[ "${1:-}" == "--self-test" ]]; then
  self_test "${2:-$here/../Script/src}"
else
  check "${1:-$here/../Script/src}"
fi
