# What `cmake --install build --prefix P` lays out, and the Debian package made from the
# same rules (`cpack -G DEB` in the build folder):
#
#   P/bin/glimmer, P/bin/pagevue
#   P/share/man/man1/glimmer.1.gz, pagevue.1.gz
#   P/share/doc/glimmerquist/pagevue.doc, buysheet.doc, README.md
#   P/share/doc/glimmerquist/copyright, changelog.gz    the licences, the releases
#   P/share/glimmerquist/glimmer.dat          the starting datafile
#   P/share/applications/glimmerquist.desktop the menu entry: glimmer on ~/glimmer-labels
#   P/share/icons/hicolor/scalable/apps/glimmerquist.svg
#
# The DOS-style installer (install) is left out: it copies the diskette folder build/dist
# into a folder of the user's choice, and a program named install on PATH would stand in
# front of the system's own install(1).

# The distribution folder alone (what `tools/setup.sh run` builds): the programs and
# their files, no test, no benchmark; the files only an installation has come along.
add_custom_target(dist)
add_dependencies(dist glimmer pagevue glimmer_install sample_datafile viewer-docs
  installed_files)

# The manual pages are written by hand in man/; the build fills in the version and the
# release date. They are installed compressed, as the changelog is (gzip -n: no name
# and no time in the file, so the same text gives the same bytes).
set(installed_gz "")
foreach(page glimmer.1 pagevue.1)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
endforeach()
foreach(file man/glimmer.1 man/pagevue.1 packaging/changelog)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${file}.gz
    COMMAND gzip -9 -n -f -k ${CMAKE_BINARY_DIR}/${file}
    DEPENDS ${CMAKE_BINARY_DIR}/${file}
    COMMENT "Compressing ${file}")
  list(APPEND installed_gz ${CMAKE_BINARY_DIR}/${file}.gz)
endforeach()
add_custom_target(installed_files ALL DEPENDS ${installed_gz})

# Directories as a package has them, whatever the umask of the one who builds it.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS glimmer pagevue RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/man/glimmer.1.gz ${CMAKE_BINARY_DIR}/man/pagevue.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${GLIMMER_DIST_DIR}/pagevue.doc ${GLIMMER_DIST_DIR}/buysheet.doc
  ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright
  ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${GLIMMER_INSTALL_DOCDIR})
install(FILES ${GLIMMER_DIST_DIR}/glimmer.dat DESTINATION ${GLIMMER_INSTALL_DATADIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/glimmerquist.desktop
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/glimmerquist.svg
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)

# ---------------------------------------------------------------------------------------
# The Debian package
# ---------------------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glimmerquist)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Glimmerquist")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "address labels on the terminal, printed on continuous label stock")
set(CPACK_PACKAGE_DESCRIPTION
  "glimmer keeps up to 200 labels of six lines in one datafile, edits them on a
full-screen 80 x 25 editor, numbers them with counters, sorts and copies them,
and prints them side by side on continuous label stock through CUPS, a device,
a command or a file. pagevue reads and prints the manual and the order form.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The shared libraries the programs link are found by dpkg-shlibdeps (utf8proc among
# them; iconv's character sets come with libc6); what is not linked is named here: the
# monospace font of PDF printing, lp for the default LPT1, and the label-product
# database of --stock and printers.toml.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client, glabels-data")
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
# The files of the package carry the release's time, not the time of the build:
# cpack follows SOURCE_DATE_EPOCH, which this sets when the caller has not.
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_options.cmake.in
  ${CMAKE_BINARY_DIR}/CPackOptions.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackOptions.cmake)
include(CPack)
