#!/usr/bin/env bash
# Builds and runs the converter benchmarks (one thread) and prints the time
# ratios against libyuv, GStreamer's video converter and memcpy.
# Usage: scripts/bench.sh [build-dir] [benchmark args...]   (default: build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
shift || true
bash scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSEL_BUILD_BENCH=ON \
  -DTESSEL_BUILD_TESTS=OFF -DTESSEL_BUILD_JAVA=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target convert_bench
"$build/bench/convert_bench" --benchmark_min_time=0.2 "$@"
