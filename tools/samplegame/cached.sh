#!/bin/sh
# cached.sh CACHED OUT COMMAND...: OUT becomes a copy of CACHED when that
# exists; otherwise COMMAND writes OUT, and a copy of it is kept as CACHED.
# The copy is written under a name of its own and then renamed, so a build
# running beside this one never takes half a file; a cache that cannot be
# written only costs the next build the drawing.
set -e
cached=$1
out=$2
shift 2
if [ -f "$cached" ] && cp "$cached" "$out"; then exit 0; fi
"$@"
tmp="$cached.$$.tmp"
{ mkdir -p "$(dirname "$cached")" && cp "$out" "$tmp" && mv -f "$tmp" "$cached"; } 2>/dev/null || rm -f "$tmp"
