#!/usr/bin/env bash
# Installs what is missing, builds the library, converts a generated I420
# test picture with it and writes out/demo-frame.png.
# Usage: scripts/demo.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bash scripts/install-deps.sh
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target frame_demo
mkdir -p out
"$build/gstcommonplugin/frame_demo" out/demo-frame.png
echo "Demo picture: $(pwd)/out/demo-frame.png"
