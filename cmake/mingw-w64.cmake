# Cross build for 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64-posix).
# The posix flavour of the compiler: its C++ library has std::thread and
# std::mutex on winpthreads.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VD_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VD_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VD_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VD_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${VD_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${VD_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# Headers and libraries of the target only; programs (the build's own tools)
# of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VD_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests built for Windows run under Wine.
find_program(VD_WINE wine)
if(VD_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VD_WINE})
endif()
