# vandrel_release(<show target> DATA_DIR <folder> [DEPENDS <targets>...]): the `release` target,
# which writes <build>/release/<show>-linux-x86_64.tar.gz: the show's program, optimised and
# stripped, with every file of the data folder packed into it, the libraries a desktop Linux
# lacks beside it and a README.txt (see release.sh). An unoptimised or sanitized build gets a
# release target that only says how to configure one.
set(VANDREL_RELEASE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/release.sh CACHE INTERNAL "")
set(VANDREL_RELEASE_VERSION ${VANDREL_VERSION} CACHE INTERNAL "")

function(vandrel_release target)
  cmake_parse_arguments(REL "" "DATA_DIR" "DEPENDS" ${ARGN})
  if(NOT REL_DATA_DIR)
    message(FATAL_ERROR "vandrel_release(${target}) needs DATA_DIR, the show's data folder")
  endif()
  if(TARGET vandrel-pack)
    set(pack vandrel-pack)
  else()
    set(pack Vandrel::pack)
  endif()
  if(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel|RelWithDebInfo)$" OR VANDREL_SANITIZE)
    add_custom_target(release
      COMMAND ${CMAKE_COMMAND} -E echo
        "ERROR: A release is made from an optimised build: configure one with -DCMAKE_BUILD_TYPE=Release"
      COMMAND ${CMAKE_COMMAND} -E false
      VERBATIM)
    return()
  endif()
  # A program that took the exporter is released as its play-only copy, which carries no FFmpeg.
  # The program itself is built too, as before (and with it everything an install of this build
  # copies).
  set(play ${target})
  if(COMMAND vandrel_play_program)
    vandrel_play_program(${target} play)
  endif()
  add_custom_target(release
    COMMAND ${VANDREL_RELEASE_SCRIPT} ${target} $<TARGET_FILE:${play}> ${REL_DATA_DIR}
      $<TARGET_FILE:${pack}> ${CMAKE_BINARY_DIR}/release ${VANDREL_RELEASE_VERSION} ${CMAKE_STRIP}
    DEPENDS ${play} ${target} ${pack} ${REL_DEPENDS}
    USES_TERMINAL
    VERBATIM)
endfunction()
