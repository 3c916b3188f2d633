#!/usr/bin/env bash
# Soak: 1000 players one after the other in one JVM (open, first frame,
# play, read a frame, close) on a short clip made at run time; prints the
# resident memory, threads and open file descriptors every 250 cycles.
# Usage: scripts/bench-soak.sh [build-dir] [cycles]   (defaults: build-bench-soak, 1000)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench-soak}
cycles=${2:-1000}
bash scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSEL_BUILD_BENCH=ON -DTESSEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tesselplugin tessel_jar tessel_bench_jar
clip="$build/soak-320x240.ogg"
if [ ! -s "$clip" ]; then
  gst-launch-1.0 -q videotestsrc num-buffers=25 ! video/x-raw,format=I420,width=320,height=240,framerate=25/1 \
    ! theoraenc ! oggmux name=mux ! filesink location="$clip.part" \
    audiotestsrc num-buffers=43 ! audioconvert ! vorbisenc ! mux.
  mv "$clip.part" "$clip"
fi
java -Djava.library.path="$build/lib" -cp "$build/lib/tessel-bench.jar:$build/lib/tessel.jar" \
  tessel.bench.SoakBench "$(realpath "$clip")" "$cycles"
