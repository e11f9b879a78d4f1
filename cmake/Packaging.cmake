# Installing like any Linux command (the binary in bin/, its data in share/siftwise/, the
# manual page from doc/) and a Debian package of the same tree.
install(TARGETS siftwise RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/SIFTWISE.HLP ${PROJECT_SOURCE_DIR}/data/SIFTWISE.INI
  DESTINATION ${CMAKE_INSTALL_DATADIR}/siftwise)

set(SIFTWISE_PACKAGE_CONTACT "Siftwise maintainers" CACHE STRING
  "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME siftwise)
set(CPACK_PACKAGE_VENDOR "Siftwise")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen text-mode file finder and file manager")
set(CPACK_PACKAGE_DESCRIPTION "Siftwise shows one scrolling list of drives, a directory or a search result,
and finds, tags, sorts, exports, deletes and opens files from it, with keys and
mouse. It is a DOS program at heart, running in the terminal on a small emulated
PC of its own.")
set(CPACK_PACKAGE_CONTACT "${SIFTWISE_PACKAGE_CONTACT}")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The shared libraries the binary links against become the package's dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
