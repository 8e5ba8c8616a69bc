# Cross build for Windows with Debian's mingw-w64, in its POSIX-threads variant (std::thread
# needs it). Not used directly: mingw-w64-i686.cmake and mingw-w64-x86_64.cmake set the
# processor and include this file.
#
# The program and every test executable link the compiler's runtime statically, winpthread
# included, so that nothing but system DLLs has to stand beside them.
if(NOT BRISOLT_MINGW_PROCESSOR)
  message(FATAL_ERROR "Use cmake/mingw-w64-i686.cmake or cmake/mingw-w64-x86_64.cmake")
endif()

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${BRISOLT_MINGW_PROCESSOR})
set(BRISOLT_MINGW_TRIPLE ${BRISOLT_MINGW_PROCESSOR}-w64-mingw32)

set(CMAKE_C_COMPILER ${BRISOLT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRISOLT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_ASM_COMPILER ${BRISOLT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_RC_COMPILER ${BRISOLT_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BRISOLT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages built for the target (GoogleTest) are found through CMAKE_PREFIX_PATH as well.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${static_runtime}")
