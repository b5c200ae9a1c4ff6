# Windows console programs, cross-compiled with Debian's mingw-w64 for the
# processor the including toolchain file names. The posix thread variant:
# its C++ library has the thread types the test framework needs.
set(CMAKE_SYSTEM_NAME Windows)
set(tally_triple ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${tally_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tally_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${tally_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${tally_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable carries its C and C++ run-time: nothing to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs built for the target run under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)

# What reads the programs' debug information, and how much longer than a
# native program's the tests wait for one under wine, which starts slowly.
set(TALLY_TOOL_PREFIX ${tally_triple}-)
set(TALLY_WAIT_SCALE 6)
