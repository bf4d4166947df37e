# The Debian package quorvale-schedule_<version>_amd64.deb (scripts/package builds it from a hardened
# Release build): what `cmake --install` puts under /usr, with the binary stripped, the documents
# Debian asks of every package, and the dependencies that dpkg-shlibdeps reads off the libraries the
# binary links.

if(NOT TARGET quorvale-schedule)
  return()
endif()

# The package's documents, made by the build: the copyright file in Debian's machine-readable format
# (package/copyright.mjs: the program, the npm packages the page bundles and the fonts, each with
# the licence file it came with), the changelog and the manual page, compressed as Debian compresses
# them (no file name or time in the gzip header, so that two builds give the same bytes).
if(QV_NODE)
  set(QV_PACKAGE_DOCS ${CMAKE_CURRENT_BINARY_DIR}/package-docs)
  # The font the page shows (web/vite.config.ts), besides the two that the PDFs embed.
  set(QV_PAGE_FONT ${QV_WEB_DIR}/node_modules/@expo-google-fonts/noto-sans/400Regular/NotoSans_400Regular.ttf)
  add_custom_command(OUTPUT ${QV_PACKAGE_DOCS}/copyright
    COMMAND ${QV_NODE} ${CMAKE_SOURCE_DIR}/package/copyright.mjs ${CMAKE_SOURCE_DIR} ${QV_PACKAGE_DOCS}/copyright
            ${QV_FONT_PRIMARY} ${QV_FONT_FALLBACK} ${QV_PAGE_FONT}
    DEPENDS ${CMAKE_SOURCE_DIR}/package/copyright.mjs ${QV_WEB_STAMP} ${QV_WEB_DIR}/package-lock.json
            ${QV_FONT_PACKAGES}/package-lock.json
    COMMENT "Writing the package's copyright file"
    VERBATIM)
  set(QV_PACKAGE_DOC_FILES ${QV_PACKAGE_DOCS}/copyright)
  foreach(document changelog quorvale-schedule.1)
    add_custom_command(OUTPUT ${QV_PACKAGE_DOCS}/${document}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/package/${document} ${QV_PACKAGE_DOCS}/${document}
      COMMAND gzip -9nf ${QV_PACKAGE_DOCS}/${document}
      DEPENDS ${CMAKE_SOURCE_DIR}/package/${document}
      VERBATIM)
    list(APPEND QV_PACKAGE_DOC_FILES ${QV_PACKAGE_DOCS}/${document}.gz)
  endforeach()
  add_custom_target(quorvale-package-docs ALL DEPENDS ${QV_PACKAGE_DOC_FILES})
  install(FILES ${QV_PACKAGE_DOCS}/copyright ${QV_PACKAGE_DOCS}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${QV_PACKAGE_DOCS}/quorvale-schedule.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "node not found: the package's copyright file, changelog and manual page are not made")
endif()

# A stripped install (the package's) also drops the .comment section: the compiler's and linker's
# version notes, which tell a user nothing and change with the toolchain.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quorvale-schedule\" COMMAND_ERROR_IS_FATAL ANY)
endif()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvale-schedule)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quorvale)
set(CPACK_PACKAGE_CONTACT "Quorvale <support@quorvale.com>")
# The synopsis, then the long description in lines under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "plan your staff's shifts on this computer")
set(CPACK_PACKAGE_DESCRIPTION "A desktop program with which a manager plans the shifts of a company's
staff on one computer: employees, availability, shifts checked against the
scheduling rules, staffing requirements and automatic filling, weekly
publishing, PDF and XLSX exports and local backups.
All data stay in one workspace in the user's data folder.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside what dpkg-shlibdeps finds: the time-zone rules and names the program reads from
# /usr/share/zoneinfo (tzdata.zi), which no library link shows.
set(CPACK_DEBIAN_PACKAGE_DEPENDS tzdata)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# xz, as Debian's own archive compresses its packages (lintian refuses a zstd member).
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

# The package built, checked and its program started from the unpacked tree. A fresh machine spends
# minutes on the Release build, so the step starts among the first.
add_test(NAME package COMMAND ${CMAKE_SOURCE_DIR}/tests/package/check-package.sh ${CMAKE_CURRENT_BINARY_DIR}/package-check
  $<TARGET_FILE:quorvale-dispatch>)
set_tests_properties(package PROPERTIES TIMEOUT 1500 COST 60)
