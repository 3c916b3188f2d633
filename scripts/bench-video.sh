#!/usr/bin/env bash
# Video on screen, end to end: 10 s H.264 clips at 1080p30, 1080p60 and
# 2160p30 (made at run time), each played in real time by a plain playbin
# into a fakesink, by playbin into GStreamer's own X window (ximagesink), by
# a player with a listener only, and by players shown in the AWT, Swing and
# native-window video components at 1920x1080, on an X server of its own
# (Xvfb); prints frames shown, wall time, CPU per frame (player process and
# X server), the ratio to ximagesink and resident memory side by side, then
# the memory of eight paused players (first clip only).
# Usage: scripts/bench-video.sh [build-dir] [runs] [clips]
#   defaults: build-bench-video, 3, "1080p30 1080p60 2160p30"
#   BENCH_SMALL_WINDOWS=1 adds the components at 800x600.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench-video}
runs=${2:-3}
clips=${3:-1080p30 1080p60 2160p30}
# With the clip's encoder (ugly) and decoder (libav).
bash scripts/install-deps.sh gstreamer1.0-plugins-ugly gstreamer1.0-libav
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSEL_BUILD_BENCH=ON -DTESSEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tesselplugin tessel_jar tessel_bench_jar video_bench_plain
# An X server of our own on a free display (it writes the number it took),
# so that its CPU time can be read.
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$displayfile"' EXIT
for _ in $(seq 1 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
display=:$(head -n1 "$displayfile")
first=1
for name in $clips; do
  case $name in
    1080p30) width=1920 height=1080 rate=30 ;;
    1080p60) width=1920 height=1080 rate=60 ;;
    2160p30) width=3840 height=2160 rate=30 ;;
    *) echo "unknown clip $name (1080p30, 1080p60 or 2160p30)" >&2; exit 2 ;;
  esac
  frames=$((rate * 10))
  clip="$build/bench-$name-h264.mp4"
  if [ ! -s "$clip" ]; then
    echo "making $clip ($frames frames)"
    gst-launch-1.0 -q videotestsrc num-buffers=$frames pattern=smpte horizontal-speed=8 \
      ! video/x-raw,format=I420,width=$width,height=$height,framerate=$rate/1 \
      ! x264enc speed-preset=veryfast bitrate=$((8000 * width * height * rate / (1920 * 1080 * 30))) key-int-max=60 \
      ! h264parse ! mp4mux ! filesink location="$clip.part"
    mv "$clip.part" "$clip"
  fi
  echo "== $name"
  memory=()
  [ $first = 1 ] || memory=(env BENCH_NO_MEMORY=1)
  first=0
  DISPLAY=$display XVFB_PID=$xvfb "${memory[@]}" java -Djava.library.path="$build/lib" \
    -cp "$build/lib/tessel-bench.jar:$build/lib/tessel.jar" tessel.bench.VideoBench \
    compare "$(realpath "$clip")" "$frames" "$runs" "$build/bench/video_bench_plain"
done
