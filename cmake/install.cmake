# Installs the engine as a library any show can link: headers under include/vandrel, the engine's
# archive, the standard entry's and the exporter's, a CMake package (find_package(Vandrel) gives
# Vandrel::engine with its dependencies, Vandrel::entry, Vandrel::export with FFmpeg's libraries,
# and vandrel_live() and vandrel_export()) and pkg-config files (vandrel, vandrel-entry,
# vandrel-export).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(vandrel-pack PROPERTIES EXPORT_NAME pack)
set(VANDREL_INSTALL_TARGETS vandrel_engine vandrel_entry vandrel-pack)
set(VANDREL_HAS_EXPORT OFF)
if(TARGET vandrel_export)
  list(APPEND VANDREL_INSTALL_TARGETS vandrel_export)
  set(VANDREL_HAS_EXPORT ON)
endif()
install(TARGETS ${VANDREL_INSTALL_TARGETS} EXPORT VandrelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/system
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vandrel FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/effects/filters
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vandrel/effects FILES_MATCHING PATTERN "*.h")
# The engine's scene modules beside the filters.
install(FILES ${PROJECT_SOURCE_DIR}/effects/scene_globals.h ${PROJECT_SOURCE_DIR}/effects/game.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vandrel/effects)

install(EXPORT VandrelTargets NAMESPACE Vandrel::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vandrel)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VandrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VandrelConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vandrel)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VandrelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VandrelConfig.cmake ${PROJECT_BINARY_DIR}/VandrelConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/live.cmake ${PROJECT_SOURCE_DIR}/cmake/export.cmake
  ${PROJECT_SOURCE_DIR}/cmake/release.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vandrel)

set(VANDREL_PC_LIBS_EXTRA "")
if(VANDREL_SANITIZE)
  set(VANDREL_PC_LIBS_EXTRA "-fsanitize=address,undefined,float-cast-overflow")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/vandrel.pc.in ${PROJECT_BINARY_DIR}/vandrel.pc @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/vandrel-entry.pc.in ${PROJECT_BINARY_DIR}/vandrel-entry.pc @ONLY)
set(VANDREL_PC_FILES ${PROJECT_BINARY_DIR}/vandrel.pc ${PROJECT_BINARY_DIR}/vandrel-entry.pc)
if(VANDREL_HAS_EXPORT)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/vandrel-export.pc.in ${PROJECT_BINARY_DIR}/vandrel-export.pc @ONLY)
  list(APPEND VANDREL_PC_FILES ${PROJECT_BINARY_DIR}/vandrel-export.pc)
endif()
install(FILES ${VANDREL_PC_FILES} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/cmake/release.sh DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vandrel)
