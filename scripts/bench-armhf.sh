#!/usr/bin/env bash
# Instructions per frame of the converter on the device's instruction set
# (32-bit ARM), counted under qemu-arm by an instruction-counting plugin:
# cross-builds the counting program (bench/convert_count.cpp), builds the
# plugin with the host's gcc, and prints for every kernel set (plain C,
# NEON), size, input and output the instructions one conversion costs,
# beside libyuv's NEON figure for 1080p. An instruction count is exact and
# the same on every run; qemu's wall-clock time says nothing about a core.
#
# Cost of a frame = (count with N conversions - count with none) / N, so
# start-up and the making of the frame cancel out.
#
# Usage: scripts/bench-armhf.sh [build-dir]   (default: build-armhf-bench)
# The plugin's source folder (holding insn_count.c) is taken from
# ARM_INSN_COUNT_DIR, else from shared/tools/arm-insn-count beside the
# repository's main checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-armhf-bench}
conversions=${TESSEL_COUNT_CONVERSIONS:-2}

plugin_src=${ARM_INSN_COUNT_DIR:-}
if [ -z "$plugin_src" ]; then
  main_checkout=$(cd "$(git rev-parse --git-common-dir)/.." && pwd)
  plugin_src=$main_checkout/../shared/tools/arm-insn-count
fi
if [ ! -f "$plugin_src/insn_count.c" ]; then
  echo "bench-armhf.sh: no insn_count.c in $plugin_src (set ARM_INSN_COUNT_DIR)" >&2
  exit 1
fi

bash scripts/install-deps-armhf.sh
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake \
  -DTESSEL_BUILD_BENCH=ON -DTESSEL_BUILD_TESTS=OFF -DTESSEL_BUILD_JAVA=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target convert_count >/dev/null
mkdir -p "$build/insn-count"
plugin=$build/insn-count/libinsn_count.so
gcc -O2 -shared -fPIC -fvisibility=hidden -o "$plugin" "$plugin_src/insn_count.c"

# Prints the guest instructions of one run of convert_count.
count() {
  local out
  out=$(qemu-arm -L / -plugin "$plugin" "$build/bench/convert_count" "$@" 2>&1 >/dev/null) || {
    echo "bench-armhf.sh: convert_count $* failed: $out" >&2
    return 1
  }
  sed -n 's/^insn-count: //p' <<<"$out"
}

reference=7.04 # M instructions: libyuv's NEON I420ToARGB / I420ToRAW, 1920x1080
goal=7.00
# NV12 and NV21 (what the device's hardware decoders give) cost at most what
# I420 costs on the same kernels; their lines say how they compare.
declare -A i420_count
printf '%-6s %-10s %-5s %-9s %14s %10s  %s\n' path size input output "insn/frame" "insn/pixel" \
  "1080p: libyuv NEON ${reference} M, goal <= ${goal} M"
for kernels in c neon; do
  for size in 320x240 1280x720 1920x1080; do
    w=${size%x*} h=${size#*x}
    for input in I420 YV12 NV12 NV21; do
      for output in INT_SRGB BYTE_RGB; do
        idle=$(count "$kernels" "$input" "$output" "$w" "$h" 0)
        busy=$(count "$kernels" "$input" "$output" "$w" "$h" "$conversions")
        per_frame=$(((busy - idle) / conversions))
        note=
        [ "$input" = I420 ] && i420_count[$kernels$size$output]=$per_frame
        if [ "$size" = 1920x1080 ]; then
          note=$(awk -v n="$per_frame" -v r="$reference" -v g="$goal" -v k="$kernels" 'BEGIN {
            printf "%.2f M, %.2fx libyuv", n / 1e6, n / (r * 1e6)
            if (k == "neon") printf ", %s", (n <= g * 1e6 ? "meets the goal" : "over the goal") }')
        fi
        case $input in
          NV12 | NV21)
            note=$(awk -v n="$per_frame" -v i="${i420_count[$kernels$size$output]}" -v note="$note" \
              -v k="$kernels" 'BEGIN { printf "%s%s%.3fx I420", note, (note == "" ? "" : ", "), n / i
                if (k == "neon") printf " (%s)", (n <= i ? "at most I420" : "more than I420") }') ;;
        esac
        printf '%-6s %-10s %-5s %-9s %14d %10.2f  %s\n' "$kernels" "$size" "$input" "$output" \
          "$per_frame" "$(awk -v n="$per_frame" -v p=$((w * h)) 'BEGIN { printf "%.2f", n / p }')" "$note"
      done
    done
  done
done
