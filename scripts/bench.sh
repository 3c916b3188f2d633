#!/usr/bin/env bash
# Builds and runs the converter benchmarks (one thread) and prints the time
# ratios against libyuv, GStreamer's video converter and memcpy (medians of
# CPU time over interleaved repetitions); then the end-to-end figure: CPU
# time per frame of a 1080p clip played through the engine against the same
# clip decoded into a plain fakesink.
# Usage: scripts/bench.sh [build-dir] [benchmark args...]   (default: build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
shift || true
bash scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSEL_BUILD_BENCH=ON \
  -DTESSEL_BUILD_TESTS=OFF -DTESSEL_BUILD_JAVA=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target convert_bench engine_bench
# Repetitions in random order: a busy moment of the machine spreads over all
# benchmarks; the ratios are taken from the medians of CPU time.
"$build/bench/convert_bench" --benchmark_min_time=0.05 --benchmark_repetitions=20 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"
echo
"$build/bench/engine_bench"
