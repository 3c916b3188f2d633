#!/usr/bin/env bash
# Builds the library and its native tests with ThreadSanitizer (clang) and
# runs the engine's tests, the stress test among them (players on many
# threads in random order; its seed is printed, TESSEL_STRESS_SEED repeats
# an order). A data race or lock-order inversion that TSan reports fails
# the test that met it (exit code 66); GLib's and GStreamer's own code is
# left out (TSAN_OPTIONS in tests/CMakeLists.txt, tests/tsan/suppressions.txt).
# Usage: scripts/test-tsan.sh [build-dir]   (default: build-tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tsan}
# libclang-rt-dev: clang's sanitizer runtimes, only recommended by clang.
bash scripts/install-deps.sh clang libclang-rt-dev
CC=clang CXX=clang++ cmake -S . -B "$build" -DTESSEL_TSAN=ON -DTESSEL_BUILD_JAVA=OFF -DTESSEL_WERROR=ON
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -R '^(Engine|engine_)'
