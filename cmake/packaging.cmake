# What a user installs. On Linux: the programs with their manual pages and
# papers, which debian/ makes into Debian packages. On Windows: a zip of the
# two programs without their debug information and a note on running them,
# and a zip of that debug information.
set(TALLY_PACKAGE_NAME tally)

if(NOT WIN32)
  include(GNUInstallDirs)
  install(TARGETS Tallywrite Tallyread RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES doc/Tallywrite.1 doc/Tallyread.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md LICENSE
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${TALLY_PACKAGE_NAME})
  return()
endif()

# The 32-bit and the 64-bit programs differ in their zips' names and in the
# image base that turns a report's offset into an address.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TALLY_WINDOWS win64)
  set(TALLY_WINDOWS_BITS 64)
  set(TALLY_EXAMPLE_ADDRESS 0x14000BAB0)
  set(TALLY_IMAGE_BASE 140000000)
else()
  set(TALLY_WINDOWS win32)
  set(TALLY_WINDOWS_BITS 32)
  set(TALLY_EXAMPLE_ADDRESS 0x40BAB0)
  set(TALLY_IMAGE_BASE 400000)
endif()
set(TALLY_MINGW_TRIPLE ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)

# Windows users unpack and run in place: everything sits side by side, and
# the texts get the line ends Notepad expects.
configure_file(doc/README-windows.txt README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

# The built programs keep their debug information, for the tests. Each
# shipped one is a stripped copy that names its debug file; -p keeps the
# link's time stamp in the header, which is SOURCE_DATE_EPOCH when set.
foreach(program Tallywrite Tallyread)
  add_custom_command(TARGET ${program} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory shipped
    COMMAND ${CMAKE_OBJCOPY} -p --only-keep-debug $<TARGET_FILE_NAME:${program}> shipped/${program}.exe.debug
    COMMAND ${CMAKE_OBJCOPY} -p --strip-all --add-gnu-debuglink=shipped/${program}.exe.debug
            $<TARGET_FILE_NAME:${program}> shipped/${program}.exe
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${program}>
    VERBATIM)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/shipped/${program}.exe DESTINATION . COMPONENT programs)
  install(FILES ${PROJECT_BINARY_DIR}/shipped/${program}.exe.debug DESTINATION . COMPONENT debug)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt
        DESTINATION . COMPONENT programs)

set(CPACK_PACKAGE_NAME ${TALLY_PACKAGE_NAME})
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs debug)
# Both zips unpack into the same folder, so the debug files land beside
# their programs.
set(CPACK_PACKAGE_FILE_NAME ${TALLY_PACKAGE_NAME}-${PROJECT_VERSION}-${TALLY_WINDOWS})
set(CPACK_ARCHIVE_PROGRAMS_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
set(CPACK_ARCHIVE_DEBUG_FILE_NAME ${CPACK_PACKAGE_FILE_NAME}-debug)
set(CPACK_PACKAGING_INSTALL_PREFIX /${CPACK_PACKAGE_FILE_NAME})

include(CPack)
