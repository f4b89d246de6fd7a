# Cross-compiles the Windows build with Debian's MinGW-w64 (posix threads).
# HAVREL_WINDOWS_DEPS names the prefix where RE2, utf8proc and GoogleTest
# were installed for Windows (scripts/windows-deps); tests run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT HAVREL_WINDOWS_DEPS AND DEFINED ENV{HAVREL_WINDOWS_DEPS})
  set(HAVREL_WINDOWS_DEPS "$ENV{HAVREL_WINDOWS_DEPS}")
endif()
# try_compile runs with a fresh cache: hand the prefix on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HAVREL_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${HAVREL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${HAVREL_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# ctest runs every test program through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)

# Only system DLLs at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
