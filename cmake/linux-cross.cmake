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

# The target's libraries are the cross toolchain's alone: a machine that
# also has the target's own C library installed (multiarch, another build
# of it) lists that in the system's library cache, and a dynamic loader of
# one build with a C library of another crashes or hangs in a new thread.
set(CMAKE_CROSSCOMPILING_EMULATOR ${TALLY_QEMU} -L /usr/${TALLY_TRIPLE} -E
                                  LD_LIBRARY_PATH=/usr/${TALLY_TRIPLE}/lib)

# What reads the programs' debug information, where a launch of a program
# by the emulator's name alone finds the target's libraries, and how much
# longer than a native program's the tests wait for one under the emulator.
set(TALLY_TOOL_PREFIX ${TALLY_TRIPLE}-)
set(TALLY_LAUNCH_ENVIRONMENT QEMU_LD_PREFIX=/usr/${TALLY_TRIPLE}
                             QEMU_SET_ENV=LD_LIBRARY_PATH=/usr/${TALLY_TRIPLE}/lib)
set(TALLY_WAIT_SCALE 4)
