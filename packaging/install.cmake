# Install rules and the Debian package: the programs, their manual pages made
# from --help by help2man, the window's desktop entry and icon, the README,
# the copyright file and the changelog.
include(GNUInstallDirs)

set(DOVAR7_MAINTAINER "DOVar7 developers <dovar7@example.org>"
    CACHE STRING "The package's maintainer: a name and a mail address")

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
find_program(GZIP gzip REQUIRED)
set(man_pages)
foreach(program IN LISTS dovar7_programs)
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  # A program whose usage line cannot name every option has its synopsis here.
  set(include ${PROJECT_SOURCE_DIR}/packaging/${program}.h2m)
  set(include_option)
  set(include_depends)
  if(EXISTS ${include})
    set(include_option --include=${include})
    set(include_depends ${include})
  endif()
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    # No display is needed: every program prints its help before anything else.
    # The help holds Japanese: help2man reads it, and writes the page, in UTF-8.
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
            ${HELP2MAN} --locale=C.UTF-8 --no-info --no-discard-stderr
            --version-string=${PROJECT_VERSION} --name=${dovar7_summary_${program}}
            ${include_option} --output=${page} $<TARGET_FILE:${program}>
    # No name or time stamp in the gzip header: the same bytes on every build.
    COMMAND ${GZIP} -9nf ${page}
    DEPENDS ${program} ${include_depends}
    COMMENT "Manual page ${program}.1"
    VERBATIM)
  list(APPEND man_pages ${page}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog
               @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND ${GZIP} -9nkf ${CMAKE_BINARY_DIR}/doc/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)

if(DOVAR7_BUILD_WINDOW)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/dovar7.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/dovar7.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${CMAKE_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dovar7)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen Japanese stocks for sell candidates")
# The extended description, after the summary line.
set(CPACK_PACKAGE_DESCRIPTION [=[
DOVar7 screens the Japanese listed stocks of a market-data store for sell
candidates: every instrument of the universe goes through a monthly, weekly
and daily rule chain built on a 0-100 signal degree, and the hits are
written to DOVar7.TXT.

The package holds the window dovar7 with a desktop entry, dovar7-cli with
its HTML report pages and its hit history, dovar7-import, which builds a
store from CSV files, and dovar7-mkstore, which writes a demo store.]=])
set(CPACK_PACKAGE_CONTACT "${DOVAR7_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The library packages the programs link against, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's font, and what opens the day's report in the browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
