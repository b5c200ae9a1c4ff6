# The fuzz targets' compiler: libFuzzer comes with clang. The newest clang
# found, unversioned first, as Debian names each release apart.
find_program(tally_clang NAMES clang++ clang++-19 clang++-18 clang++-17 clang++-16 clang++-15 clang++-14
             REQUIRED)
set(CMAKE_CXX_COMPILER ${tally_clang})
