#!/usr/bin/env bash
# The release files of scripts/dist.sh as a Java developer gets them: the jar
# carries both platforms' libraries (ELF machine checked, stripped, SONAME
# with the major version, SHA-256 as listed), and a program with nothing but
# the jar on its class path, run from an empty folder, loads the library from
# the jar and plays a clip, on x86-64 and in the armhf JVM under qemu-arm.
# Extraction is safe with several JVMs at once, a changed cached library is
# refused and extracted again, and a platform the jar lacks gets an error
# that names it.
# Usage: dist_test.sh DIST_DIR VERSION JAVA [ARMHF_JAVA]
# Exit 77 (skipped) when DIST_DIR has no jar of VERSION: run scripts/dist.sh.
set -euo pipefail
dist=$1 version=$2 java=$3 armhf_java=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
jar=$dist/tessel-$version.jar
if [ ! -f "$jar" ]; then
  echo "no $jar: run scripts/dist.sh first (skipped)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
major=${version%%.*}

# Every release file is there.
for f in "tessel-$version-sources.jar" "tessel-$version-javadoc.jar" "tessel-$version.pom" \
         "tessel-demo-$version.jar"; do
  [ -s "$dist/$f" ] || fail "missing $dist/$f"
done

# Manifest and pom.
(cd "$work" && jar xf "$jar" META-INF/MANIFEST.MF META-INF/LICENSE native)
for attr in "Implementation-Version: $version" "Automatic-Module-Name: media.content.unknown" \
            "Bundle-License: Apache-2.0"; do
  grep -q "^$attr" "$work/META-INF/MANIFEST.MF" || fail "manifest lacks '$attr'"
done
grep -q "Apache License" "$work/META-INF/LICENSE" || fail "no license in the jar"
grep -q "<version>$version</version>" "$dist/tessel-$version.pom" || fail "pom version"
grep -q "<name>Apache-2.0</name>" "$dist/tessel-$version.pom" || fail "pom license"
! grep -q "<dependencies>" "$dist/tessel-$version.pom" || fail "pom has dependencies"

# Each platform's libraries: ELF machine (EM_X86_64 62, EM_ARM 40), class,
# SONAME, no debug sections but a debug link, and the listed SHA-256.
index=$work/native/natives.properties
while read -r platform machine class; do
  files=$(sed -n "s/^$platform\.files=//p" "$index")
  [ "$files" = "libtesselplugin.so libtesselplatform.so.$major" ] || fail "$platform lists '$files'"
  for name in $files; do
    lib=$work/native/$platform/$name
    [ -f "$lib" ] || fail "the jar lacks native/$platform/$name"
    got_machine=$(od -An -tu2 -j18 -N2 "$lib" | tr -d ' ')
    got_class=$(od -An -tu1 -j4 -N1 "$lib" | tr -d ' ')
    [ "$got_machine" = "$machine" ] || fail "$platform/$name: ELF machine $got_machine, want $machine"
    [ "$got_class" = "$class" ] || fail "$platform/$name: ELF class $got_class, want $class"
    soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    case $name in
      libtesselplugin.so) [ "$soname" = "libtesselplugin.so.$major" ] || fail "$name SONAME $soname" ;;
      *) [ "$soname" = "$name" ] || fail "$name SONAME $soname" ;;
    esac
    # (grep -q on a pipe would end readelf early: a SIGPIPE under pipefail)
    sections=$(readelf -S "$lib")
    debug_sections=$(readelf -S "$dist/debug/$platform/$name.debug")
    ! grep -q '\.debug_info' <<<"$sections" || fail "$platform/$name is not stripped"
    grep -q '\.gnu_debuglink' <<<"$sections" || fail "$platform/$name has no debug link"
    grep -q '\.debug_info' <<<"$debug_sections" \
      || fail "no debug information in dist/debug/$platform/$name.debug"
    want=$(sed -n "s|^$platform/$name\.sha256=||p" "$index")
    [ "$(sha256sum "$lib" | cut -d' ' -f1)" = "$want" ] || fail "$platform/$name: SHA-256 differs from the index"
  done
  echo "ok: $platform ($files)"
done <<EOF
linux-x86_64 62 2
linux-armhf 40 1
EOF

# The jar alone in a folder, the program run from an empty one, a cache of
# its own, no library path.
mkdir -p "$work/jar" "$work/empty"
cp "$jar" "$work/jar/"
cp "$here/JarOnlyPlayer.java" "$work/"
alone_jar=$work/jar/tessel-$version.jar
gst-launch-1.0 -q videotestsrc num-buffers=10 pattern=smpte \
  ! video/x-raw,format=I420,width=160,height=120,framerate=25/1 ! avimux ! filesink location="$work/bars.avi"
run_player() {  # cache java [options...] -- args...
  local cache=$1 jvm=$2
  shift 2
  local opts=()
  while [ "$1" != -- ]; do opts+=("$1"); shift; done
  shift
  (cd "$work/empty" && env -u LD_LIBRARY_PATH XDG_CACHE_HOME="$cache" timeout 600 \
     $jvm "${opts[@]}" -Djava.awt.headless=true -cp "$alone_jar" "$work/JarOnlyPlayer.java" "$@")
}
cached() { echo "$1/tessel/$version-$(sed -n 's/^checksum=//p' "$index")/$2"; }

out=$(run_player "$work/cache-x86" "$java" -- play "$work/bars.avi" 60) || fail "x86-64: $out"
grep -q '^PLAYED' <<<"$out" || fail "x86-64 did not play: $out"
[ -f "$(cached "$work/cache-x86" linux-x86_64)/libtesselplugin.so" ] || fail "x86-64: nothing extracted"
echo "ok: x86-64 plays with only the jar"

if [ -n "$armhf_java" ]; then
  [ -x "$armhf_java" ] || fail "no armhf JVM at $armhf_java (scripts/install-deps-armhf.sh installs it)"
  out=$(GST_REGISTRY=$work/armhf-registry.bin GST_REGISTRY_FORK=no \
        run_player "$work/cache-armhf" "qemu-arm -L / $armhf_java" -Djdk.lang.Process.launchMechanism=FORK \
        -- play "$work/bars.avi" 300) || fail "armhf: $out"
  grep -q '^PLAYED' <<<"$out" || fail "armhf did not play: $out"
  [ -f "$(cached "$work/cache-armhf" linux-armhf)/libtesselplugin.so" ] || fail "armhf: nothing extracted"
  echo "ok: armhf (qemu-arm) plays with only the jar"
fi

# Four JVMs extracting into one empty cache at once: each loads a whole,
# checked library, and no temporary file is left.
pids=()
for i in 1 2 3 4; do
  run_player "$work/cache-race" "$java" -- load > "$work/race$i.out" 2>&1 &
  pids+=($!)
done
for i in 1 2 3 4; do
  wait "${pids[$((i - 1))]}" || fail "concurrent JVM $i: $(cat "$work/race$i.out")"
  grep -q '^LOADED' "$work/race$i.out" || fail "concurrent JVM $i: $(cat "$work/race$i.out")"
done
folder=$(cached "$work/cache-race" linux-x86_64)
[ "$(ls -A "$folder" | sort | tr '\n' ' ')" = "libtesselplatform.so.$major libtesselplugin.so " ] \
  || fail "cache after the race holds: $(ls -A "$folder")"
echo "ok: four JVMs extracting at once"

# A cached file that was changed (cut short, or other bytes) is refused and
# extracted again.
for name in libtesselplugin.so "libtesselplatform.so.$major"; do
  for damage in truncate overwrite; do
    case $damage in
      truncate) truncate -s 4096 "$folder/$name" ;;
      overwrite) printf 'tampered' | dd of="$folder/$name" bs=1 seek=64 conv=notrunc status=none ;;
    esac
    out=$(run_player "$work/cache-race" "$java" -- load 2>&1) || fail "after $damage of $name: $out"
    want=$(sed -n "s|^linux-x86_64/$name\.sha256=||p" "$index")
    [ "$(sha256sum "$folder/$name" | cut -d' ' -f1)" = "$want" ] || fail "$name not extracted again after $damage"
  done
done
echo "ok: changed cached libraries are extracted again"

# A platform the jar does not carry.
if out=$(run_player "$work/cache-none" "$java" -Dos.arch=sparc -- load 2>&1); then
  fail "a JVM on an unknown architecture loaded a library: $out"
fi
grep -q "UnsatisfiedLinkError: no libtesselplugin.so for linux-sparc .*carries linux-x86_64 linux-armhf" <<<"$out" \
  || fail "unclear error for an unknown architecture: $out"
echo "ok: an unknown architecture is named in the error"
echo "dist: all passed"
