# Install: the two programs, the shipped table and examples, the man pages;
# and the Debian package of the same (make package).
install(TARGETS orvantis orvantis-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES examples/DONNE.TAB examples/DATA.md docs/results.schema.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/orvantis)
# Each example names the table beside it, so the folder keeps its own copy.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/orvantis/examples
        PATTERN "CALC.RES" EXCLUDE)
# The man pages are made when installing: their paths are those of the
# prefix installed under (--prefix, or /usr for the package).
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
foreach(page orvantis.1 orvantis-sim.1)
  install(CODE "
    set(ORVANTIS_MAN_IN \"${PROJECT_SOURCE_DIR}/docs/man/${page}.in\")
    set(ORVANTIS_MAN_OUT \"${CMAKE_BINARY_DIR}/man/${page}\")
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(ORVANTIS_DATADIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/orvantis\")
    set(ORVANTIS_MAN_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/orvantis_man.cmake\")")
endforeach()
install(FILES README.md docs/measurement-file.md docs/errors.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A native Debian package carries its changelog, compressed.
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
                   COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/packaging/changelog
                   DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
add_custom_target(orvantis_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvantis)
set(CPACK_PACKAGE_VENDOR "ORVANTIS")
set(CPACK_PACKAGE_CONTACT "ORVANTIS maintainers <maintainers@orvantis.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY orvantis)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The runtime libraries the programs link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS cups-client)  # lp, for a report sent to the printer
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS gnuplot-nox)  # the figures and the page's figures
# Binaries without their symbols; no debug package is shipped.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "ORVANTIS turns the counts of a three-photomultiplier liquid scintillation\ncounter into the activity concentration of a solution (kBq/g) by the TDCR\nmethod, with its uncertainty and a report, from a dialogue or a measurement\nfile. orvantis-sim writes counting files simulated from a known truth.")
include(CPack)
