#!/usr/bin/env bash
# Video on screen, end to end: a 10 s 1080p30 H.264 clip (made at run time)
# played in real time by a plain playbin into a fakesink, by a player with a
# listener only, and by players shown in the AWT and Swing video components
# at 1920x1080 and 800x600 on an X server of its own (Xvfb); prints frames
# shown, wall time, CPU per frame (player process and X server) and resident
# memory side by side, then the memory of eight paused players.
# Usage: scripts/bench-video.sh [build-dir] [runs]   (defaults: build-bench-video, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench-video}
runs=${2:-3}
# With the clip's encoder (ugly) and decoder (libav).
bash scripts/install-deps.sh gstreamer1.0-plugins-ugly gstreamer1.0-libav
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSEL_BUILD_BENCH=ON -DTESSEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tesselplugin tessel_jar tessel_bench_jar video_bench_plain
frames=300
clip="$build/bench-1080p30-h264.mp4"
if [ ! -s "$clip" ]; then
  echo "making $clip ($frames frames)"
  gst-launch-1.0 -q videotestsrc num-buffers=$frames pattern=smpte horizontal-speed=8 \
    ! video/x-raw,format=I420,width=1920,height=1080,framerate=30/1 \
    ! x264enc speed-preset=veryfast bitrate=8000 key-int-max=60 ! h264parse ! mp4mux \
    ! filesink location="$clip.part"
  mv "$clip.part" "$clip"
fi
# An X server of our own on a free display (it writes the number it took),
# so that its CPU time can be read.
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$displayfile"' EXIT
for _ in $(seq 1 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
display=:$(head -n1 "$displayfile")
DISPLAY=$display XVFB_PID=$xvfb java -Djava.library.path="$build/lib" \
  -cp "$build/lib/tessel-bench.jar:$build/lib/tessel.jar" tessel.bench.VideoBench \
  compare "$(realpath "$clip")" "$frames" "$runs" "$build/bench/video_bench_plain"
