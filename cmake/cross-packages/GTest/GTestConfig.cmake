# GoogleTest for the Windows and 32-bit Linux builds: the system's GoogleTest
# is a 64-bit Linux library, so Debian's source package is compiled here with
# the build's own compiler. Those presets point GTest_DIR here.
if(NOT TARGET gtest)
  set(PSD_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
  if(NOT EXISTS ${PSD_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${PSD_GOOGLETEST_SOURCE_DIR}: install the googletest package")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${PSD_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Its own code, not ours: keep our warning flags (and -Werror) out of it.
  foreach(target gtest gtest_main gmock gmock_main)
    target_compile_options(${target} PRIVATE -w)
  endforeach()
  if(WIN32)
    # Linked into every test program as an object, so it is never left out.
    add_library(psd_gtest_binary_stdout OBJECT ${CMAKE_CURRENT_LIST_DIR}/binary_stdout.cpp)
    target_link_libraries(gtest INTERFACE $<TARGET_OBJECTS:psd_gtest_binary_stdout>)
  endif()
endif()
set(GTest_FOUND TRUE)
