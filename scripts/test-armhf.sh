#!/usr/bin/env bash
# Cross-builds the library, its tests and the Java classes for the device
# (32-bit ARM, armhf) and runs the tests through ctest under qemu-arm: the
# native tests as armhf programs, the Java tests in the armhf JVM.
# Usage: scripts/test-armhf.sh [build-dir]   (default: build-armhf)
# Extra ctest arguments may be given in TESSEL_ARMHF_CTEST_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-armhf}
bash scripts/install-deps.sh
bash scripts/install-deps-armhf.sh
werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake -DTESSEL_WERROR=$werror
cmake --build "$build" -j"$(nproc)"
# shellcheck disable=SC2086
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600 \
  ${TESSEL_ARMHF_CTEST_ARGS:-}
