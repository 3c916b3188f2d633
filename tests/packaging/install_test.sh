#!/usr/bin/env bash
# Usage: install_test.sh BUILD_DIR PREFIX JAVA
set -euo pipefail
build=$1 prefix=$2 java=$3
rm -rf "$prefix" && mkdir -p "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
lib="$prefix/lib"
for f in libtesselplugin.so libtesselplatform.so tessel.jar tessel-demo.jar; do
  [ -f "$lib/$f" ] || { echo "missing $lib/$f"; exit 1; }
done
for so in "$lib"/libtessel*.so; do
  runpath=$(readelf -d "$so" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  case ":$runpath:" in
    ::) ;;  # none
    *:/*) echo "$so: absolute RUNPATH entry in '$runpath'"; exit 1 ;;
    *::*) echo "$so: empty RUNPATH entry (the current folder) in '$runpath'"; exit 1 ;;
  esac
  echo "$(basename "$so"): RUNPATH '${runpath}'"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gst-launch-1.0 -q videotestsrc num-buffers=10 pattern=smpte \
  ! video/x-raw,format=I420,width=160,height=120,framerate=25/1 ! avimux ! filesink location="$work/bars.avi"
# From another folder, with nothing on the library path.
(cd "$work" && env -u LD_LIBRARY_PATH timeout 120 "$java" -Djava.awt.headless=true -jar "$lib/tessel-demo.jar" \
  --no-window --snapshot "$work/snap.png" "$work/bars.avi" > demo.out 2>&1) || { cat "$work/demo.out"; exit 1; }
tr '\r' '\n' < "$work/demo.out" | grep -v '^\[progress\]' | grep -v '^$'
grep -q "\[event\] state PLAYING" "$work/demo.out"
grep -q "\[event\] end of media" "$work/demo.out"
grep -q "\[event\] snapshot" "$work/demo.out"
# A missing file: the error is printed and the status is 1.
if (cd "$work" && timeout 60 "$java" -Djava.awt.headless=true -jar "$lib/tessel-demo.jar" --no-window \
      "$work/missing.avi" > missing.out 2>&1); then
  echo "a missing file did not fail"; exit 1
fi
grep -q "\[error\] No such file" "$work/missing.out" || { cat "$work/missing.out"; exit 1; }
echo "1 passed, 0 failed"
