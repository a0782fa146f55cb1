# Cross build for Windows x86-64 with Debian's mingw-w64 (POSIX thread model,
# which has std::mutex and std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MURBO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MURBO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MURBO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MURBO_MINGW_PREFIX}-windres)
set(CMAKE_AR ${MURBO_MINGW_PREFIX}-ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${MURBO_MINGW_PREFIX}-ranlib CACHE FILEPATH "Archive indexer")

# Libraries for the target: the toolchain's own, and the prefix where
# scripts/build-windows.sh puts what it cross-builds (Brotli, GoogleTest, the
# header-only JSON library).
set(CMAKE_FIND_ROOT_PATH /usr/${MURBO_MINGW_PREFIX})
if(MURBO_CROSS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH "${MURBO_CROSS_PREFIX}")
  list(APPEND CMAKE_PREFIX_PATH "${MURBO_CROSS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No mingw runtime DLLs next to the executable: everything links in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest in the cross build runs the test programs under wine, in the build's
# own wine prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh")
