# Install rules and the Debian package (scripts/package.sh): the three programs in bin, the
# desktop entry, icon and AppStream metainfo, manual pages, bash completion and the documents.
include(GNUInstallDirs)

# `cmake --install` and cpack install what is built; they do not build every test first
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(VEX_PKG ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(VEX_APPID net.vexsim.vexsim)
set(VEX_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/vexsim)  # named like the package

foreach(prog vexsim vexcli vexemu)
  if(TARGET ${prog})
    install(TARGETS ${prog} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
if(TARGET vexsim)
  install(FILES ${VEX_PKG}/${VEX_APPID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${VEX_PKG}/vexsim.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${VEX_PKG}/${VEX_APPID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
install(FILES ${VEX_PKG}/vexcli.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME vexcli)
install(FILES ${VEX_PKG}/copyright README.md DESTINATION ${VEX_DOCDIR})
# made by scripts/package.sh from the built programs (help2man) and the packaging changelog
install(DIRECTORY ${CMAKE_BINARY_DIR}/man/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 OPTIONAL
        FILES_MATCHING PATTERN "*.1.gz")
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${VEX_DOCDIR} OPTIONAL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexsim)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "VexSim developers <developers@vexsim.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "annunciator configuration, test and production utility")
# the synopsis is the summary above; lines are indented and blank ones marked by CPack
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A bench and field utility for alarm annunciators, rack I/O modules and a
rack RTU, as Modbus master over a serial line (Modbus RTU) or TCP: it
finds and identifies a device, edits its configuration with ISA-18.1
alarm sequences, uploads firmware, runs the factory production flow and
mirrors the front panel live.

The package holds the Qt program vexsim, the command line vexcli and
the device simulator vexemu.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
