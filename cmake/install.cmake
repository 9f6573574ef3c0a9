# `cmake --install BUILD --prefix DIR`: the filter, the host libraries, their
# headers, psdtool (finding the libraries beside it through its RPATH), a
# pkg-config file and a CMake package with imported targets.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PSD_LIBRARIES psdfilter psdhost_kernel psdhost_imaging)
file(RELATIVE_PATH psd_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
if(NOT WIN32)
  set_target_properties(${PSD_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")
  if(TARGET psdtool)
    set_target_properties(psdtool PROPERTIES INSTALL_RPATH "$ORIGIN/${psd_bin_to_lib}")
  endif()
endif()

# The headers go under a folder of the project's own, so that host/ and
# flt_call.h cannot meet another package's names: hosts include
# <psdfilter/psdfilter.h> and <psdfilter/host/...> with the installed include
# folder on their path. The headers include each other by relative paths, so
# the source tree keeps its own layout.
set(psd_header_dir ${CMAKE_INSTALL_INCLUDEDIR}/psdfilter)
foreach(library ${PSD_LIBRARIES})
  target_include_directories(${library} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()
# A host of the filter also calls the kernel's operations.
target_link_libraries(psdfilter INTERFACE psdhost_kernel)

install(TARGETS ${PSD_LIBRARIES} EXPORT psdfilterTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/psdfilter.h include/flt_call.h DESTINATION ${psd_header_dir})
install(DIRECTORY include/host DESTINATION ${psd_header_dir})

set(psd_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/psdfilter)
install(EXPORT psdfilterTargets NAMESPACE psdfilter:: DESTINATION ${psd_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/psdfilterConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/psdfilterConfig.cmake INSTALL_DESTINATION ${psd_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/psdfilterConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/psdfilterConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/psdfilterConfigVersion.cmake
  DESTINATION ${psd_cmake_dir})

# The .pc file names plain paths under the prefix, which `cmake --install
# --prefix` may choose after configuring: it is written when installing.
set(psd_pc_file ${CMAKE_CURRENT_BINARY_DIR}/psdfilter.pc)
install(CODE "
  set(psd_pc_template [[${CMAKE_CURRENT_LIST_DIR}/psdfilter.pc.in]])
  set(psd_pc_file [[${psd_pc_file}]])
  set(psd_pc_version [[${PROJECT_VERSION}]])
  set(psd_pc_libdir [[${CMAKE_INSTALL_LIBDIR}]])
  set(psd_pc_includedir [[${CMAKE_INSTALL_INCLUDEDIR}]])
  include([[${CMAKE_CURRENT_LIST_DIR}/write_pc_file.cmake]])
")
install(FILES ${psd_pc_file} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
