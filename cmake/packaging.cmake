# What a user installs: the two programs with their manual pages and papers
# on Linux (a Debian package), the two executables and a note on running
# them on Windows (a zip).
set(TALLY_PACKAGE_NAME tally)

if(WIN32)
  # Windows users unpack and run in place: everything sits side by side,
  # and the texts get the line ends Notepad expects.
  configure_file(doc/README-windows.txt README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS Tallywrite Tallyread RUNTIME DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
else()
  include(GNUInstallDirs)
  install(TARGETS Tallywrite Tallyread RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES doc/Tallywrite.1 doc/Tallyread.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md LICENSE
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${TALLY_PACKAGE_NAME})
endif()

set(CPACK_PACKAGE_NAME ${TALLY_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "The Tally developers")
set(CPACK_PACKAGE_CONTACT "The Tally developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep a list of whole-number measurements in a text file")
set(CPACK_PACKAGE_DESCRIPTION "\
Tallywrite reads whole numbers typed one per line and stores them in the file
mereni.txt in the working directory until a value above 100 arrives or the
input ends. Tallyread shows the values that file holds, one per line.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${TALLY_PACKAGE_NAME}-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # dpkg-shlibdeps works out what the programs load; today they load nothing.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
