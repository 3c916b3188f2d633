#!/usr/bin/env bash
# The demo player's window under Xvfb: plays a colour-bar clip, takes a
# screenshot of the screen once a frame is shown (looking again while it
# plays until the window has painted), checks that it shows the
# bars' colours, and checks that the player ends cleanly at the end.
# Usage: window_test.sh LIB_DIR TESTS_JAR WORK_DIR
set -euo pipefail
lib=$1 tests_jar=$2 work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work"
gst-launch-1.0 -q videotestsrc num-buffers=75 pattern=smpte \
  ! video/x-raw,format=I420,width=320,height=240,framerate=25/1 ! avimux ! filesink location=bars.avi
cat > session.sh <<SESSION
set -euo pipefail
java -Djava.library.path=$lib -cp $lib/tessel-demo.jar:$lib/tessel.jar tessel.demo.DemoPlayer \
  --snapshot snapshot.png bars.avi > demo.out 2>&1 &
demo=\$!
for i in \$(seq 1 300); do
  grep -q "\[event\] snapshot" demo.out && break
  kill -0 \$demo 2>/dev/null || break
  sleep 0.1
done
# The window may paint a moment after the snapshot event: look again while
# the clip plays, until a screenshot shows the bars.
for i in \$(seq 1 20); do
  import -window root screen.png
  java -cp $tests_jar media.content.unknown.ScreenshotCheck screen.png >/dev/null 2>&1 && break
  kill -0 \$demo 2>/dev/null || break
  sleep 0.1
done
wait \$demo
SESSION
status=0
timeout 120 xvfb-run -a -s "-screen 0 800x600x24" bash session.sh || status=$?
cat demo.out | tr '\r' '\n' | grep -v '^\[progress\]' || true
[ "$status" -eq 0 ] || { echo "demo session failed ($status)"; exit 1; }
grep -q "\[event\] end of media" demo.out
java -cp "$tests_jar" media.content.unknown.ScreenshotCheck screen.png
echo "1 passed, 0 failed"
