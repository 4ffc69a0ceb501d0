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
    # Configure again when a commit or checkout moves HEAD, so the reported hash stays current.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path HEAD --symbolic-full-name HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE git_paths OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REPLACE "\n" ";" git_paths "${git_paths}")
    list(LENGTH git_paths git_path_count)
    if(git_path_count EQUAL 2)
      list(GET git_paths 0 head_file)
      list(GET git_paths 1 head_ref)
      get_filename_component(head_file "${head_file}" ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
      get_filename_component(git_dir "${head_file}" DIRECTORY)
      foreach(watched "${head_file}" "${git_dir}/${head_ref}")
        if(EXISTS "${watched}")
          set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${watched}")
        endif()
      endforeach()
    endif()
  endif()
endif()
# CMake's regular expressions have no counted repetition: check the length apart.
string(LENGTH "${ORV_BUILD_COMMIT}" commit_length)
if(NOT ORV_BUILD_COMMIT MATCHES "^[0-9a-f]+$" OR NOT commit_length EQUAL 40)
  set(ORV_BUILD_COMMIT "0000000000000000000000000000000000000000")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/BuildInfo.h.in ${CMAKE_BINARY_DIR}/generated/BuildInfo.h @ONLY)
