# Run by `cmake --install`: writes psdfilter.pc for the prefix being installed
# to. The caller sets psd_pc_template, psd_pc_file, psd_pc_version and the
# library and include folders as configured (relative to the prefix, or absolute).
string(REGEX REPLACE "(.)/+$" "\\1" psd_pc_prefix "${CMAKE_INSTALL_PREFIX}")
foreach(folder psd_pc_libdir psd_pc_includedir)
  if(NOT IS_ABSOLUTE "${${folder}}")
    set(${folder} "\${prefix}/${${folder}}")
  endif()
endforeach()
configure_file("${psd_pc_template}" "${psd_pc_file}" @ONLY)
