# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix
# thread model: Qt needs std::thread and std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QX57_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QX57_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QX57_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QX57_MINGW_TRIPLE}-windres)

# Libraries, headers and CMake packages come from the MinGW sysroot and the
# Windows Qt only (both given on the command line are kept); programs that
# run during the build are the host's.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QX57_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
