# 64-bit Windows: the same sources, built to run the tests under wine64.
set(BRISOLT_MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
