# Cross build for the device: 32-bit ARM, little-endian, hard-float (Debian armhf).
# Uses Debian's cross compiler (g++-arm-linux-gnueabihf) and the armhf multiarch
# packages installed beside the host's (scripts/install-deps-armhf.sh), and runs
# target programs (ctest, the Java tests) through qemu-arm.
#
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# The armhf libraries live in the multiarch folders of the host's own root, so
# the "sysroot" is / and only the target's library folders are searched.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers with the armhf .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Target programs run under user-mode emulation; -L / lets qemu find the armhf
# dynamic loader and the multiarch libraries in the host's root.
find_program(TESSEL_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${TESSEL_QEMU_ARM};-L;/" CACHE STRING "Runs armhf programs" FORCE)

# The armhf JVM that runs the Java tests (run through the emulator above).
set(TESSEL_TARGET_JAVA /usr/lib/jvm/java-17-openjdk-armhf/bin/java CACHE FILEPATH "The target's java launcher")
