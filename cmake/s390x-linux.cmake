# 64-bit big-endian Linux (IBM Z): the byte order the word-at-a-time
# number code must not depend on.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TALLY_TRIPLE s390x-linux-gnu)
set(TALLY_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
