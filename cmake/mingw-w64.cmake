# Cross build of the Windows program with Debian's mingw-w64 (the posix-threads
# variant: the win32 one lacks std::thread and std::mutex). Tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Without -static the programs need mingw's libstdc++ and winpthread DLLs
# beside them, and exit with status 53 without a word when those are missing.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Debian's wine launcher only adds a warning about the missing 32-bit wine on
# every start; the 64-bit loader runs the programs directly.
find_program(NIGHTJAR_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT NIGHTJAR_WINE)
  find_program(NIGHTJAR_WINE NAMES wine64 wine)
endif()
if(NIGHTJAR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NIGHTJAR_WINE})
endif()
