# Cross build for arm64 Linux with Debian's aarch64 cross compiler and multiarch libraries
# (tools/deps-arm64.sh installs them); the test programs run under qemu's user-mode emulator.
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# FLINT's and arb's arm64 headers and library links, unpacked by tools/deps-arm64.sh.
set(ORPA_ARM64_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build-arm64/sysroot"
    CACHE PATH "Unpacked arm64 development files of FLINT and arb")
set(CMAKE_FIND_ROOT_PATH "${ORPA_ARM64_SYSROOT}" /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The arm64 C library of the multiarch installation (/lib/ld-linux-aarch64.so.1) serves the
# emulated programs; ctest and the test discovery run them through the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
