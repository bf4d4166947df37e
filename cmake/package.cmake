# The Debian package quorvale-schedule_<version>_amd64.deb (scripts/package builds it from a
# Release build): what `cmake --install` puts under /usr, with the binary stripped and the
# dependencies that dpkg-shlibdeps reads off the libraries the binary links.

if(NOT TARGET quorvale-schedule)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvale-schedule)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quorvale)
set(CPACK_PACKAGE_CONTACT "Quorvale <support@quorvale.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Plan your staff's shifts on this computer")
set(CPACK_PACKAGE_DESCRIPTION "A desktop program with which a manager plans the shifts of a company's staff \
on one computer: employees, availability, shifts checked against the scheduling rules, staffing \
requirements and automatic filling, weekly publishing, PDF and XLSX exports and local backups. \
All data stay in one workspace in the user's data folder.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION office)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# zstd compresses the program in a third of the time xz takes; dpkg reads it since Debian 12.
set(CPACK_DEBIAN_COMPRESSION_TYPE zstd)
include(CPack)

# The package built, checked and its program started from the unpacked tree. A fresh machine spends
# minutes on the Release build, so the step starts among the first.
add_test(NAME package COMMAND ${CMAKE_SOURCE_DIR}/tests/package/check-package.sh ${CMAKE_CURRENT_BINARY_DIR}/package-check)
set_tests_properties(package PROPERTIES TIMEOUT 1500 COST 60)
