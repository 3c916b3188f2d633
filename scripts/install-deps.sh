#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Run as root on a Debian 12 machine; does nothing for packages already there.
# Packages given as arguments are installed as well.
set -euo pipefail
pkgs=(
  build-essential cmake pkg-config
  libglib2.0-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
  gstreamer1.0-alsa gstreamer1.0-pulseaudio
  gstreamer1.0-x  # textoverlay (subtitles drawn into the frames), ximagesink, xvimagesink
  gstreamer1.0-gl  # glimagesink, a sink the native-window component can name
  openjdk-17-jdk-headless openjdk-17-jre junit5
  libgtest-dev libgmock-dev googletest libbenchmark-dev libyuv-dev zlib1g-dev
  xvfb xauth imagemagick valgrind
  "$@"
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
