#!/usr/bin/env bash
# Installs what is missing, builds and runs the tests.
#   scripts/test.sh           the normal build's tests
#   scripts/test.sh asan      the AddressSanitizer + UBSan build's tests
#   scripts/test.sh fuzz      every fuzz target for a bounded time
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
preset="${1:-default}"
export WINPORT_BACKEND=headless
if [ "$preset" = fuzz ]; then
  # Only the fuzz targets (every target named *_fuzzer) are built.
  cmake --preset fuzz >/dev/null
  mapfile -t fuzzers < <(cmake --build --preset fuzz --target help | sed -n 's/^\([A-Za-z0-9_]*_fuzzer\): .*/\1/p')
  [ ${#fuzzers[@]} -gt 0 ] || { echo "no fuzz targets found" >&2; exit 1; }
  bash scripts/build.sh fuzz "${fuzzers[@]}"
  seconds="${FUZZ_SECONDS:-60}"
  # Each fuzzer runs on one core for its time: as many run at once as the
  # machine has cores, each into its own log, and a failure shows its log.
  fuzz_one() {
    local f="$1" name corpus
    name=$(basename "$f")
    corpus="build/fuzz/corpus/$name"
    mkdir -p "$corpus"
    local seeds=()
    [ -d "fuzz-seeds/$name" ] && seeds=("fuzz-seeds/$name")
    "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="build/fuzz/$name-" "$corpus" "${seeds[@]}" \
      >"build/fuzz/$name.log" 2>&1
  }
  shopt -s nullglob
  targets=()
  for f in build/fuzz/fuzz/*; do [ -x "$f" ] && targets+=("$f"); done
  slots=$(nproc)
  declare -A running=()
  failed=()
  # Waits for one fuzzer to end and reports it.
  reap() {
    local pid status=0
    wait -n -p pid "${!running[@]}" || status=$?
    local name="${running[$pid]}"
    unset "running[$pid]"
    if [ "$status" -ne 0 ]; then
      failed+=("$name")
      echo "fuzzing $name failed:"
      tail -50 "build/fuzz/$name.log"
    else
      echo "$name: $(tail -1 "build/fuzz/$name.log")"
    fi
  }
  echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $slots at a time"
  for f in "${targets[@]}"; do
    while [ "${#running[@]}" -ge "$slots" ]; do reap; done
    fuzz_one "$f" &
    running[$!]=$(basename "$f")
  done
  while [ "${#running[@]}" -gt 0 ]; do reap; done
  [ ${#failed[@]} -eq 0 ] || { echo "fuzz targets failed: ${failed[*]}" >&2; exit 1; }
  exit 0
fi
bash scripts/build.sh "$preset"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --preset "$preset"
