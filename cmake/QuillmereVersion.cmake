# The version the programs report: the project version, and the git revision when the sources
# are a git checkout of their own. The revision is read when CMake configures, and CMake configures
# again only when HEAD moves, so ordinary builds never run git and an unchanged checkout builds the
# same bytes. A source tarball (or -DQUILLMERE_REVISION=) needs no git at all.
set(QUILLMERE_REVISION "" CACHE STRING "Revision text to report instead of asking git, e.g. a distribution's release (empty: ask git when the sources are a checkout)")

set(quillmere_revision "${QUILLMERE_REVISION}")
if(quillmere_revision STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --show-toplevel
                    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE top RESULT_VARIABLE failed ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    # Sources unpacked inside some other repository are not a checkout of Quillmere.
    if(NOT failed)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${PROJECT_SOURCE_DIR}" here)
    endif()
    if(NOT failed AND top STREQUAL here)
      execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --short=12 HEAD
                      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                      OUTPUT_VARIABLE hash ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(hash)
        set(quillmere_revision "git ${hash}")
      endif()
      # Configure again when HEAD moves: a commit, merge, checkout or reset writes HEAD's log.
      foreach(what HEAD logs/HEAD)
        execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --path-format=absolute --git-path ${what}
                        WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                        OUTPUT_VARIABLE path ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(path AND EXISTS "${path}")
          set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
        endif()
      endforeach()
    endif()
  endif()
endif()

set(QUILLMERE_VERSION_TEXT "${PROJECT_VERSION}")
if(quillmere_revision)
  string(APPEND QUILLMERE_VERSION_TEXT " (${quillmere_revision})")
endif()
# configure_file writes only when the text changed, so only version.cpp recompiles.
configure_file("${PROJECT_SOURCE_DIR}/src/common/version.cpp.in" "${PROJECT_BINARY_DIR}/generated/version.cpp" @ONLY)
