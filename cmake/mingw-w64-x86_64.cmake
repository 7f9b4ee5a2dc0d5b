# Cross-building the Windows program (64-bit) with Debian's mingw-w64 compilers, posix
# threads flavour (std::thread needs it). The libraries come from the folder named by
# TOLVANE_WINDOWS_DEPS (a CMake variable or the environment variable of that name), which
# scripts/windows/build.sh fills from Debian's source packages.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT TOLVANE_WINDOWS_DEPS AND DEFINED ENV{TOLVANE_WINDOWS_DEPS})
  set(TOLVANE_WINDOWS_DEPS $ENV{TOLVANE_WINDOWS_DEPS})
endif()
# try_compile projects read this file again; hand the folder on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVANE_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${TOLVANE_WINDOWS_DEPS})
set(CMAKE_PREFIX_PATH ${TOLVANE_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the Windows libraries.
if(TOLVANE_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${TOLVANE_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# mingw-w64's GCC 12 warns of overlapping copies inside std::string concatenation at -O2
# ("-" + std::to_string(n)), a known false positive of that compiler.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")

# One program without DLLs of its own: the C and C++ run-times and winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine (Debian's wine64).
if(EXISTS /usr/lib/wine/wine64)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
endif()
