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
endfunction()
