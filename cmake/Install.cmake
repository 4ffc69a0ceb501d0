# What `cmake --install` puts under the prefix, in the standard locations: the shared library (runtime
# component; its development link and everything else in the development component), its separated
# debug information (debug component), the public headers under include/ORVELKASTOSolver/api/, the CMake
# package with the imported target ORVELKASTOSolver::ORVELKASTOSolver, and a pkg-config file. Both
# describe the library alone: its third-party libraries are shared libraries private to it, so a host is
# built without them (at run time its machine needs them, listed in the README).
include(CMakePackageConfigHelpers)

option(ORV_INSTALL_STAND_INS "Install the stand-in solver and finalizer programs (test tools) by default" OFF)

set(ORV_INSTALL_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/ORVELKASTOSolver)
set(ORV_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ORVELKASTOSolver)

install(TARGETS ORVELKASTOSolver EXPORT ORVELKASTOSolverTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  PUBLIC_HEADER DESTINATION ${ORV_INSTALL_INCLUDE_DIR}/api COMPONENT Development)
install(EXPORT ORVELKASTOSolverTargets
  NAMESPACE ORVELKASTOSolver::
  DESTINATION ${ORV_INSTALL_CMAKE_DIR}
  COMPONENT Development)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ORVELKASTOSolverConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake-package/ORVELKASTOSolverConfig.cmake
  INSTALL_DESTINATION ${ORV_INSTALL_CMAKE_DIR})
# The SONAME carries the major version: any release of the same major serves.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake-package/ORVELKASTOSolverConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/cmake-package/ORVELKASTOSolverConfig.cmake
  ${PROJECT_BINARY_DIR}/cmake-package/ORVELKASTOSolverConfigVersion.cmake
  DESTINATION ${ORV_INSTALL_CMAKE_DIR}
  COMPONENT Development)

# The pkg-config file. Under /usr the files belong to the distribution and stay where they are: the
# prefix is written as it is, so that pkg-config knows its folders for the system's and prints no -L for
# them. Under any other prefix the file finds the prefix from its own place, so that it stays right for a
# prefix that is moved after the install. The choice is made when installing, as `--prefix` may differ
# from the configured prefix; DESTDIR does not change it.
file(RELATIVE_PATH ORV_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ORV_PC_TO_PREFIX "${ORV_PC_TO_PREFIX}")
file(RELATIVE_PATH ORV_PC_LIBDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH ORV_PC_INCLUDEDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR}/ORVELKASTOSolver)
# Both include spellings: the package's own folder and the folder above it.
file(RELATIVE_PATH ORV_PC_INCLUDEROOT ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
set(ORV_PC_PREFIX "\${pcfiledir}/${ORV_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/ORVELKASTOSolver.pc.in
  ${PROJECT_BINARY_DIR}/cmake-package/relocatable/ORVELKASTOSolver.pc @ONLY)
set(ORV_PC_PREFIX "/usr")
configure_file(${PROJECT_SOURCE_DIR}/cmake/ORVELKASTOSolver.pc.in
  ${PROJECT_BINARY_DIR}/cmake-package/usr/ORVELKASTOSolver.pc @ONLY)
install(CODE "
  if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr/*$\")
    set(orv_pc_variant usr)
  else()
    set(orv_pc_variant relocatable)
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\" TYPE FILE
    FILES \"${PROJECT_BINARY_DIR}/cmake-package/\${orv_pc_variant}/ORVELKASTOSolver.pc\")
" COMPONENT Development)

# The separated debug information (cmake/DebugInfo.cmake), so that a crash report from the stripped
# library still names its functions, source files and lines. Under /usr it goes where the distribution's
# debug packages put theirs, /usr/lib/debug/.build-id/xx/yyyy.debug, found by the library's build id;
# under any other prefix into .debug/ beside the library, found through the library's debug link (libdw
# looks under /usr/lib/debug only), so it moves with the prefix.
install(CODE "
  set(orv_library \"$<TARGET_FILE:ORVELKASTOSolver>\")
  set(orv_debug_file \"${ORV_DEBUG_INFO_DIR}/$<TARGET_FILE_NAME:ORVELKASTOSolver>.debug\")
  if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr/*$\")
    execute_process(COMMAND \"${CMAKE_READELF}\" -n \"\${orv_library}\" OUTPUT_VARIABLE orv_notes
      RESULT_VARIABLE orv_result)
    if(NOT orv_result EQUAL 0 OR NOT orv_notes MATCHES \"Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)\")
      message(FATAL_ERROR \"No build id in \${orv_library}\")
    endif()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/\${CMAKE_MATCH_1}\" TYPE FILE
      FILES \"\${orv_debug_file}\" RENAME \"\${CMAKE_MATCH_2}.debug\")
  else()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/.debug\" TYPE FILE
      FILES \"\${orv_debug_file}\")
  endif()
" COMPONENT Debug)

# The stand-ins belong together in a folder of their own: a host names it as the executable root folder.
# They are test tools: only ORV_INSTALL_STAND_INS puts them in the default install; `--component StandIns`
# installs them from any build.
set(orv_stand_ins_scope)
if(NOT ORV_INSTALL_STAND_INS)
  set(orv_stand_ins_scope EXCLUDE_FROM_ALL)
endif()
install(TARGETS orv_truvo_command_line orv_voviru_razoraz
  RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/ORVELKASTOSolver
  COMPONENT StandIns ${orv_stand_ins_scope})
