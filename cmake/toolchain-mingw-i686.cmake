# Cross-build for 32-bit Windows with Debian's mingw-w64 i686 toolchain (the
# POSIX-threads variant, which GoogleTest needs). Tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(PSD_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${PSD_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PSD_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PSD_MINGW_TRIPLE}-windres)
set(CMAKE_DLLTOOL ${PSD_MINGW_TRIPLE}-dlltool)
set(CMAKE_OBJDUMP ${PSD_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${PSD_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every 32-bit Windows that runs today's toolkit has SSE2: with it the DLL runs
# the same row kernels as the other builds (and SSE arithmetic, not x87).
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# The runtime libraries go into every module, so a test machine needs nothing
# but the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
