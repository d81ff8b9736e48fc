# Export for a show program: vandrel_export(<program>) links the exporter (the engine's
# vandrel_export library, Vandrel::export when installed, with FFmpeg's libraries) and defines
# VANDREL_EXPORT, so that main()'s mainSetExport(MAIN_PROGRAM_EXPORT) hands it to the standard
# entry and `<program> --export FILE` writes the show's video. A program built without this call
# (a release, a tool) links no FFmpeg, and its --export is refused as a switch it does not have.
function(vandrel_export program)
  if(TARGET vandrel_export)
    set(exporter vandrel_export)
  elseif(TARGET Vandrel::export)
    set(exporter Vandrel::export)
  else()
    message(STATUS "The engine has no exporter (FFmpeg's development libraries were missing): ${program} is built without --export")
    return()
  endif()
  target_link_libraries(${program} PRIVATE ${exporter})
  target_compile_definitions(${program} PRIVATE VANDREL_EXPORT)
  set_target_properties(${program} PROPERTIES VANDREL_EXPORTER ${exporter})
endfunction()

# vandrel_play_program(<program> <variable>): the program a release packs, in <variable>: the
# program itself, or, when it took the exporter, a copy of it built without (<program>_play,
# written to play/<program>), so that a release carries no FFmpeg. The copy has the program's
# sources, libraries, definitions and options but the exporter's.
function(vandrel_play_program program variable)
  get_target_property(exporter ${program} VANDREL_EXPORTER)
  if(NOT exporter)
    set(${variable} ${program} PARENT_SCOPE)
    return()
  endif()
  set(copy ${program}_play)
  if(NOT TARGET ${copy})
    get_target_property(dir ${program} SOURCE_DIR)
    get_target_property(sources ${program} SOURCES)
    set(paths "")
    foreach(source ${sources})
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
      list(APPEND paths ${path})
    endforeach()
    add_executable(${copy} EXCLUDE_FROM_ALL ${paths})
    foreach(property LINK_LIBRARIES INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_OPTIONS
                     ENABLE_EXPORTS)
      get_target_property(value ${program} ${property})
      if(value)
        list(REMOVE_ITEM value ${exporter} VANDREL_EXPORT)
        set_property(TARGET ${copy} PROPERTY ${property} "${value}")
      endif()
    endforeach()
    set_target_properties(${copy} PROPERTIES OUTPUT_NAME ${program}
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/play)
  endif()
  set(${variable} ${copy} PARENT_SCOPE)
endfunction()
