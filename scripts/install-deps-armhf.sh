#!/usr/bin/env bash
# Installs what the armhf (32-bit ARM, hard-float) cross build and its tests
# need, beside the host's own packages: Debian's cross compiler, qemu-user to
# run armhf programs, and the armhf multiarch GStreamer, GLib, GoogleTest and
# Java runtime. Run as root on a Debian 12 machine, after install-deps.sh.
#
# Not installed: libgstreamer-plugins-base1.0-dev:armhf, which cannot live
# beside the amd64 one (its GObject-introspection dependency is not
# multiarch); the library does not need it.
set -euo pipefail
pkgs=(
  g++-arm-linux-gnueabihf qemu-user
  libglib2.0-dev:armhf libgstreamer1.0-dev:armhf libgtest-dev:armhf
  gstreamer1.0-plugins-base:armhf gstreamer1.0-plugins-good:armhf
  gstreamer1.0-alsa:armhf gstreamer1.0-x:armhf
  openjdk-17-jre-headless:armhf
)
export DEBIAN_FRONTEND=noninteractive
fresh_arch=0
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  dpkg --add-architecture armhf
  fresh_arch=1
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ $fresh_arch = 1 ]; then
  apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  # Multiarch packages of both architectures must have the same version, so
  # apt may upgrade host packages (libc6, the JDK) to match; it must never
  # remove one.
  apt-get install -y -qq --no-install-recommends --no-remove "${missing[@]}"
fi
