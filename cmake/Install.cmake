# What `cmake --install` puts under the prefix, in the standard locations: the shared library (runtime
# component; its development link and everything else in the development component), the public
# headers under include/ORVELKASTOSolver/api/, the CMake package with the imported target
# ORVELKASTOSolver::ORVELKASTOSolver, and a pkg-config file. Both describe the library alone: its
# third-party libraries are linked into it privately, so a host needs nothing of them.
include(CMakePackageConfigHelpers)

option(ORV_INSTALL_STAND_INS "Install the stand-in solver and finalizer programs (test tools)" OFF)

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

# The pkg-config file finds the prefix from its own place, so that it stays right for
# `cmake --install --prefix` and DESTDIR installs alike.
file(RELATIVE_PATH ORV_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ORV_PC_TO_PREFIX "${ORV_PC_TO_PREFIX}")
file(RELATIVE_PATH ORV_PC_LIBDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH ORV_PC_INCLUDEDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR}/ORVELKASTOSolver)
configure_file(${PROJECT_SOURCE_DIR}/cmake/ORVELKASTOSolver.pc.in
  ${PROJECT_BINARY_DIR}/cmake-package/ORVELKASTOSolver.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cmake-package/ORVELKASTOSolver.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT Development)

# The stand-ins belong together in a folder of their own: a host names it as the executable root folder.
if(ORV_INSTALL_STAND_INS)
  install(TARGETS orv_truvo_command_line orv_voviru_razoraz
    RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/ORVELKASTOSolver
    COMPONENT StandIns)
endif()
