# Install rules and the Debian package: the programs, their manual pages made
# from --help by help2man, the window's desktop entry and icon, the README.
include(GNUInstallDirs)

set(dovar7_programs dovar7-cli dovar7-import dovar7-mkstore)
if(DOVAR7_BUILD_WINDOW)
  list(APPEND dovar7_programs dovar7)
endif()
install(TARGETS ${dovar7_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# One line for the NAME section of each manual page.
set(dovar7_summary_dovar7 "screen a market-data store for sell candidates in a window")
set(dovar7_summary_dovar7-cli "screen a market-data store for sell candidates")
set(dovar7_summary_dovar7-import "build or refresh a working folder and store from CSV files")
set(dovar7_summary_dovar7-mkstore "write a demo working folder with a simulated store")

find_program(HELP2MAN help2man REQUIRED)
set(man_pages)
foreach(program IN LISTS dovar7_programs)
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    # No display is needed: every program prints its help before anything else.
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
            ${HELP2MAN} --no-info --no-discard-stderr
            --version-string=${PROJECT_VERSION} --name=${dovar7_summary_${program}}
            --output=${page} $<TARGET_FILE:${program}>
    DEPENDS ${program}
    COMMENT "Manual page ${program}.1"
    VERBATIM)
  list(APPEND man_pages ${page})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(DOVAR7_BUILD_WINDOW)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/dovar7.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/dovar7.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dovar7)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Screens Japanese stocks for sell candidates")
set(CPACK_PACKAGE_CONTACT "DOVar7 developers <dovar7@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The library packages the programs link against, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
