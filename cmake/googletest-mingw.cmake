# GoogleTest for the Windows cross build, compiled from Debian's sources
# (package googletest, /usr/src/googletest): Debian ships no mingw-w64 build
# of it. Gives the same GTest::gtest and GTest::gtest_main targets that
# find_package(GTest) gives on Linux.
set(VD_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
if(NOT EXISTS ${VD_GTEST_SOURCE_DIR}/googletest/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources missing in ${VD_GTEST_SOURCE_DIR} (Debian package googletest)")
endif()

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Our programs and GoogleTest share one C runtime, the DLL one mingw-w64 uses.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${VD_GTEST_SOURCE_DIR}/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Their code, not ours: our warnings stay on, but do not fail the build.
foreach(target gtest gtest_main)
  target_compile_options(${target} PRIVATE -Wno-error)
endforeach()
foreach(target gtest gtest_main)
  if(NOT TARGET GTest::${target})  # GoogleTest 1.11 and later make them
    add_library(GTest::${target} ALIAS ${target})
  endif()
endforeach()
