# Install: the two programs, the shipped table and examples, the man pages;
# and the Debian package of the same (make package).
install(TARGETS orvantis orvantis-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES examples/DONNE.TAB examples/DATA.md DESTINATION ${CMAKE_INSTALL_DATADIR}/orvantis)
# Each example names the table beside it, so the folder keeps its own copy.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/orvantis/examples
        PATTERN "CALC.RES" EXCLUDE)
foreach(page orvantis.1 orvantis-sim.1)
  configure_file(docs/man/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES README.md docs/measurement-file.md docs/errors.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "ORVANTIS turns the counts of a three-photomultiplier liquid scintillation\ncounter into the activity concentration of a solution (kBq/g) by the TDCR\nmethod, with its uncertainty and a report, from a dialogue or a measurement\nfile. orvantis-sim writes counting files simulated from a known truth.")
include(CPack)
