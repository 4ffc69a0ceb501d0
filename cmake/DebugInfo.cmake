# The shared library's debug information, kept apart as a distribution ships it: each link of the library
# also writes a copy of its debug sections and symbol table (about the size of the library, or only the
# symbol table in a build without debug information) to debug-info/<library file>.debug, and names that
# file in the library's .gnu_debuglink section, which `strip` keeps. The install's Debug component puts
# it where libdw and gdb look for it (cmake/Install.cmake).
set(ORV_DEBUG_INFO_DIR ${CMAKE_BINARY_DIR}/debug-info)

function(orv_separate_debug_info target)
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "objcopy (binutils) is needed to separate the debug information")
  endif()
  file(MAKE_DIRECTORY ${ORV_DEBUG_INFO_DIR})
  set(debug_file ${ORV_DEBUG_INFO_DIR}/$<TARGET_FILE_NAME:${target}>.debug)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${debug_file} $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
