# Run at install time (see orvantis_install.cmake): a man page with the paths
# of the prefix it is installed under, compressed as Debian wants it
# (gzip -9, no name or time stamp in the header, so a rebuild is identical).
#   ORVANTIS_MAN_IN   the page's source (docs/man/NAME.1.in)
#   ORVANTIS_MAN_OUT  the page to write in the build folder (NAME.1)
#   PROJECT_VERSION, ORVANTIS_DATADIR (the installed share/orvantis folder)
#   ORVANTIS_MAN_DIR  where it goes (DESTDIR is added by file(INSTALL))
configure_file("${ORVANTIS_MAN_IN}" "${ORVANTIS_MAN_OUT}" @ONLY)
execute_process(COMMAND gzip -9nf "${ORVANTIS_MAN_OUT}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip could not compress ${ORVANTIS_MAN_OUT}")
endif()
file(INSTALL "${ORVANTIS_MAN_OUT}.gz" DESTINATION "${ORVANTIS_MAN_DIR}")
