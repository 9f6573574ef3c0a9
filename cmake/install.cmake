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

# Hosts include <psdfilter.h> and <host/...> from the installed include folder.
foreach(library ${PSD_LIBRARIES})
  target_include_directories(${library} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()
# A host of the filter also calls the kernel's operations.
target_link_libraries(psdfilter INTERFACE psdhost_kernel)

install(TARGETS ${PSD_LIBRARIES} EXPORT psdfilterTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/psdfilter.h include/flt_call.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/host DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(psd_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/psdfilter)
install(EXPORT psdfilterTargets NAMESPACE psdfilter:: DESTINATION ${psd_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/psdfilterConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/psdfilterConfig.cmake INSTALL_DESTINATION ${psd_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/psdfilterConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/psdfilterConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/psdfilterConfigVersion.cmake
  DESTINATION ${psd_cmake_dir})

# The .pc file finds the prefix from where it lies, so the install can move.
set(psd_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH psd_pc_to_prefix ${CMAKE_INSTALL_PREFIX}/${psd_pkgconfig_dir} ${CMAKE_INSTALL_PREFIX})
configure_file(${CMAKE_CURRENT_LIST_DIR}/psdfilter.pc.in ${CMAKE_CURRENT_BINARY_DIR}/psdfilter.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/psdfilter.pc DESTINATION ${psd_pkgconfig_dir})
