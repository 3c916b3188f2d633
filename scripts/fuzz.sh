#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for the given number of seconds
# (default 60), starting from its corpus in tests/fuzz/corpus/. New inputs
# go to a scratch folder in the build tree (build-fuzz/fuzz-found/), and so
# does the input of a failure, which fails the run. Prints each target's
# number of runs.
# Usage: scripts/fuzz.sh [seconds] [build-dir]   (default: 60 build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build-fuzz}
# libclang-rt-dev: libFuzzer and the sanitizer runtimes, only recommended by clang.
bash scripts/install-deps.sh clang libclang-rt-dev
CC=clang CXX=clang++ cmake -S . -B "$build" -DTESSEL_FUZZ=ON
cmake --build "$build" -j"$(nproc)" --target fuzz_targets
build=$(realpath "$build")
for target in "$build"/tests/fuzz/*_fuzz; do
  name=$(basename "$target")
  found="$build/fuzz-found/$name"
  mkdir -p "$found"
  log="$build/fuzz-found/$name.log"
  corpus="$PWD/tests/fuzz/corpus/$name"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$build/fuzz-found/$name-" "$found" "$corpus" > "$log" 2>&1; then
    tail -n 60 "$log"
    echo "$name: FAILED (the input is $build/fuzz-found/$name-crash-* or similar)"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "$name: $runs runs in $seconds s, no failure"
done
