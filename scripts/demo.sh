#!/usr/bin/env bash
# Installs what is missing, builds the library and the Java classes, and
# plays media with the Java demo player: the URI or file given, or else a
# sample clip it makes (colour bars and a tone). Prints the events and a
# progress line, writes out/snapshot.png, and opens a window when a display
# is there ($DISPLAY).
# Usage: scripts/demo.sh [URI-or-file]   (build dir: $BUILD, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
bash scripts/install-deps.sh
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target tesselplugin tessel_jar tessel_demo_jar >/dev/null
mkdir -p out
window=()
[ -n "${DISPLAY:-}" ] || window=(--no-window)
lib="$build/lib"
exec java -jar "$lib/tessel-demo.jar" \
  --snapshot out/snapshot.png "${window[@]}" "$@"
