# Cross-compiling the library and its tests for 64-bit ARM Linux on Debian (g++-aarch64-linux-gnu,
# with libhwy-dev:arm64 and libgtest-dev:arm64 installed beside the host's through multiarch).
# CTest runs the binaries under qemu-user; the CPU it emulates comes from QEMU_CPU at run time
# (cortex-a72: NEON; a64fx: SVE; max,sve128=on / sve256=on / sve512=on: SVE2_128 / SVE_256 / SVE2).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Multiarch: the arm64 packages live under /usr/lib/aarch64-linux-gnu, found through this.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# The loader and libraries are the multiarch ones under /. qemu's -L at the cross toolchain's own
# sysroot (/usr/aarch64-linux-gnu) pulls in a second glibc beside them and std::thread hangs.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
