#!/usr/bin/env bash
# Makes the release files in dist/ (installs what it needs, builds what is
# missing):
#   tessel-V.jar           classes, the native libraries for Linux x86-64 and
#                          Linux 32-bit ARM hard-float under /native/<os>-<arch>/
#                          (listed with their SHA-256 in /native/natives.properties),
#                          LICENSE, manifest with the version and module name
#   tessel-V-sources.jar   the Java sources
#   tessel-V-javadoc.jar   the API documentation
#   tessel-V.pom           the Maven description (no dependencies)
#   tessel-demo-V.jar      the demo player (java -jar, beside tessel-V.jar)
#   debug/<os>-<arch>/     the libraries' debug information; each library in
#                          the jar names its file (.gnu_debuglink)
# V is the CMake project version. The libraries are those of the two build
# folders (the ones scripts/test.sh and scripts/test-armhf.sh use), built
# first if needed, stripped in the jar.
# Usage: scripts/dist.sh [x86-64-build-dir] [armhf-build-dir]
#        (default: build build-armhf)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
build_armhf=${2:-build-armhf}
bash scripts/install-deps.sh
bash scripts/install-deps-armhf.sh

werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S . -B "$build" -DTESSEL_WERROR=$werror >/dev/null
cmake --build "$build" -j"$(nproc)" --target tesselplugin tesselplatform tessel_jar tessel_demo_jar
cmake -S . -B "$build_armhf" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake -DTESSEL_WERROR=$werror >/dev/null
cmake --build "$build_armhf" -j"$(nproc)" --target tesselplugin tesselplatform

version=$(cat "$build/tessel-version.txt")
[ "$(cat "$build_armhf/tessel-version.txt")" = "$version" ] \
  || { echo "the two builds have different versions; configure both again"; exit 1; }
major=${version%%.*}
group=media.tessel
artifact=tessel
module=media.content.unknown

dist=dist
rm -rf "$dist"
mkdir -p "$dist/debug"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/classes/META-INF" "$stage/classes/native"
cp LICENSE "$stage/classes/META-INF/LICENSE"

# The release libraries: stripped copies in the jar, their debug information
# in dist/debug/, linked by name and CRC (.gnu_debuglink). libtesselplugin.so
# is loaded by its path; libtesselplatform goes by its SONAME, the name
# libtesselplugin.so asks the dynamic linker for.
index="$stage/classes/native/natives.properties"
platforms=()
add_platform() {
  local platform=$1 lib=$2 binutils=$3
  local out="$stage/classes/native/$platform" debug="$dist/debug/$platform"
  mkdir -p "$out" "$debug"
  local files=()
  local name source
  for pair in "libtesselplugin.so:libtesselplugin.so.$version" \
              "libtesselplatform.so.$major:libtesselplatform.so.$version"; do
    name=${pair%%:*} source=$lib/${pair#*:}
    "${binutils}objcopy" --only-keep-debug "$source" "$debug/$name.debug"
    "${binutils}strip" --strip-unneeded -o "$out/$name" "$source"
    "${binutils}objcopy" --add-gnu-debuglink="$debug/$name.debug" "$out/$name"
    files+=("$name")
    echo "$platform/$name.sha256=$(sha256sum "$out/$name" | cut -d' ' -f1)" >> "$index.sums"
  done
  echo "$platform.files=${files[*]}" >> "$index.sums"
  platforms+=("$platform")
}
add_platform linux-x86_64 "$build/lib" ""
add_platform linux-armhf "$build_armhf/lib" arm-linux-gnueabihf-
{
  echo "# The native libraries in this jar: NativeLibrary extracts the ones of"
  echo "# the running platform to a cache folder named by version and checksum."
  echo "version=$version"
  echo "checksum=$(sha256sum "$index.sums" | cut -c1-16)"
  echo "platforms=${platforms[*]}"
  cat "$index.sums"
} > "$index"
rm "$index.sums"

(cd "$stage/classes" && jar xf "$OLDPWD/$build/lib/tessel.jar" && rm -f META-INF/MANIFEST.MF)
cat > "$stage/manifest.txt" <<EOF
Implementation-Title: $artifact
Implementation-Version: $version
Automatic-Module-Name: $module
Bundle-License: Apache-2.0
EOF
jar --create --file "$dist/$artifact-$version.jar" --manifest "$stage/manifest.txt" -C "$stage/classes" .

mkdir -p "$stage/sources/META-INF"
cp -r java/src/. "$stage/sources/"
cp LICENSE "$stage/sources/META-INF/LICENSE"
jar --create --file "$dist/$artifact-$version-sources.jar" -C "$stage/sources" .

# The API documentation, with every doclint check: an error or a warning
# stops the release (ctest -L javadoc runs the same check).
javadoc -quiet -Xdoclint:all -Werror -encoding UTF-8 --release 11 -sourcepath java/src \
  -subpackages media:com -d "$stage/api" -doctitle "tessel $version" -windowtitle "tessel $version" \
  > "$stage/javadoc.log" 2>&1 || { cat "$stage/javadoc.log"; exit 1; }
mkdir -p "$stage/api/META-INF" && cp LICENSE "$stage/api/META-INF/LICENSE"
jar --create --file "$dist/$artifact-$version-javadoc.jar" -C "$stage/api" .

# The demo player, next to the library jar that its class path names.
mkdir -p "$stage/demo"
(cd "$stage/demo" && jar xf "$OLDPWD/$build/lib/tessel-demo.jar" && rm -f META-INF/MANIFEST.MF)
printf 'Main-Class: tessel.demo.DemoPlayer\nClass-Path: %s\nImplementation-Version: %s\n' \
  "$artifact-$version.jar" "$version" > "$stage/demo-manifest.txt"
jar --create --file "$dist/$artifact-demo-$version.jar" --manifest "$stage/demo-manifest.txt" -C "$stage/demo" .

cat > "$dist/$artifact-$version.pom" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<project xmlns="http://maven.apache.org/POM/4.0.0"
         xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
         xsi:schemaLocation="http://maven.apache.org/POM/4.0.0 https://maven.apache.org/xsd/maven-4.0.0.xsd">
  <modelVersion>4.0.0</modelVersion>
  <groupId>$group</groupId>
  <artifactId>$artifact</artifactId>
  <version>$version</version>
  <packaging>jar</packaging>
  <name>tessel</name>
  <description>Media playback for Java on Linux (x86-64, 32-bit ARM hard-float) through GStreamer, with the native libraries in the jar.</description>
  <licenses>
    <license>
      <name>Apache-2.0</name>
      <url>https://www.apache.org/licenses/LICENSE-2.0.txt</url>
      <distribution>repo</distribution>
    </license>
  </licenses>
</project>
EOF

ls -l "$dist"
