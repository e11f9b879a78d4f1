# Installing like any Linux command (the binary in bin/, its data in share/siftwise/, the
# manual page from doc/) and a Debian package of the same tree.
install(TARGETS siftwise RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) also drops the compiler's name, as Debian's strip does.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/siftwise\")
  endif()")
install(FILES ${PROJECT_SOURCE_DIR}/data/SIFTWISE.HLP ${PROJECT_SOURCE_DIR}/data/SIFTWISE.INI
  DESTINATION ${CMAKE_INSTALL_DATADIR}/siftwise)

# The project's own placeholder address (the reserved .invalid domain reaches nobody); a
# distributor names their own contact here.
set(SIFTWISE_PACKAGE_MAINTAINER "Siftwise maintainers <maintainers@siftwise.invalid>" CACHE STRING
  "Maintainer named in the Debian package, as Name <address>")

set(CPACK_PACKAGE_NAME siftwise)
set(CPACK_PACKAGE_VENDOR "Siftwise")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen text-mode file finder and file manager")
# Lines of at most 79 characters: Debian's tools show the description one line a line.
set(CPACK_PACKAGE_DESCRIPTION "Siftwise shows one scrolling list of drives, a directory or a search
result, and finds, tags, sorts, exports, deletes and opens files from it,
with keys and mouse. It is a DOS program at heart, running in the terminal
on a small emulated PC of its own.")
set(CPACK_PACKAGE_CONTACT "${SIFTWISE_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The shared libraries the binary links against become the package's dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
