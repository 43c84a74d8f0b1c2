# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix thread model); target programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

# Headers and libraries only from the mingw sysroot, programs only from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Fully static programs: no libstdc++-6.dll, libgcc_s_seh-1.dll or libwinpthread-1.dll needed at run time
# (a missing DLL makes a program exit silently with code 53 under Wine). The build with Qt's DLLs, which use the
# compiler's runtime DLLs themselves, sets XR_MINGW_SHARED_RUNTIME: one C++ runtime per process, shipped beside
# the programs.
if(NOT XR_MINGW_SHARED_RUNTIME)
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()

# Target programs (gtest discovery, tests) run through Wine; Debian 12 has no wine64 command.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(XR_WINE_EXECUTABLE NAMES wine /usr/lib/wine/wine64 REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${XR_WINE_EXECUTABLE})
endif()
# List the tests when ctest starts, not after every link: the build then never has to start Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
