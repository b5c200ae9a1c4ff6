# 32-bit ARM Linux with hardware floating point (Debian's armhf).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TALLY_TRIPLE arm-linux-gnueabihf)
set(TALLY_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
