# The commit hash that versionStringWithBuildNumber reports: from git for a checkout,
# else from ORV_COMMIT_HASH (40 zeros when unset, as for a tarball build).
set(ORV_COMMIT_HASH "" CACHE STRING "Commit hash reported by the library when the source is not a git checkout")
set(ORV_BUILD_COMMIT "${ORV_COMMIT_HASH}")
if(ORV_BUILD_COMMIT STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS "${PROJECT_SOURCE_DIR}/.git")
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE ORV_BUILD_COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE git_result ERROR_QUIET)
    if(NOT git_result EQUAL 0)
      set(ORV_BUILD_COMMIT "")
    endif()
  endif()
endif()
if(NOT ORV_BUILD_COMMIT MATCHES "^[0-9a-f]{40}$")
  set(ORV_BUILD_COMMIT "0000000000000000000000000000000000000000")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/BuildInfo.h.in ${CMAKE_BINARY_DIR}/generated/BuildInfo.h @ONLY)
