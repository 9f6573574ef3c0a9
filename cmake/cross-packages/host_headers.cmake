# Header-only packages of the build machine, made visible to the cross compiler
# without /usr/include itself, whose C library headers would shadow Windows'.
function(psd_cross_host_headers out)
  set(dir ${CMAKE_BINARY_DIR}/cross-headers)
  file(MAKE_DIRECTORY ${dir})
  foreach(name IN LISTS ARGN)
    if(NOT EXISTS ${dir}/${name})
      file(CREATE_LINK /usr/include/${name} ${dir}/${name} SYMBOLIC)
    endif()
  endforeach()
  set(${out} ${dir} PARENT_SCOPE)
endfunction()
