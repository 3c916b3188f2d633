#!/usr/bin/env bash
# javadoc -Xdoclint:all over the public Java sources: fails on any error or
# warning, and prints how many of each it found.
# Usage: javadoc_check.sh JAVADOC SOURCE_DIR
set -uo pipefail
javadoc=$1 src=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$javadoc" -Xdoclint:all -encoding UTF-8 --release 11 -quiet -sourcepath "$src" \
  -subpackages media:com -d "$out/api" > "$out/log" 2>&1
status=$?
cat "$out/log"
errors=$(grep -c ': error:' "$out/log")
warnings=$(grep -c ': warning:' "$out/log")
echo "javadoc -Xdoclint:all: $errors errors, $warnings warnings (exit status $status)"
[ "$status" = 0 ] && [ "$errors" = 0 ] && [ "$warnings" = 0 ]
