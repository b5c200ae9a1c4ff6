# Linux programs for another processor, cross-compiled with Debian's g++
# for the GNU triple the including toolchain file names, their tests run
# under qemu-user, which finds the target's libraries under the triple's
# folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TALLY_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TALLY_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TALLY_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The loader there looks in the target's multiarch folders first, where
# the system may hold that architecture's libraries of another build (for
# the packages' dependencies); mixed with those, a program hangs in its
# first thread. The library path keeps it to the cross compiler's.
set(tally_libraries /usr/${TALLY_TRIPLE}/lib)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TALLY_QEMU} -L /usr/${TALLY_TRIPLE} -E LD_LIBRARY_PATH=${tally_libraries})

# What reads the programs' debug information, where a launch of a program
# by the emulator's name alone finds the target's libraries, and how much
# longer than a native program's the tests wait for one under the emulator.
set(TALLY_TOOL_PREFIX ${TALLY_TRIPLE}-)
set(TALLY_LAUNCH_ENVIRONMENT QEMU_LD_PREFIX=/usr/${TALLY_TRIPLE} QEMU_SET_ENV=LD_LIBRARY_PATH=${tally_libraries})
set(TALLY_WAIT_SCALE 4)
