# What the exports need beyond the core: the workbook writer, cairo's PDF surface with FreeType,
# and the two TrueType fonts that every PDF embeds, taken from the npm packages that
# tools/pdf-fonts pins and built into the program with .incbin.

pkg_check_modules(QV_EXPORT_LIBS REQUIRED IMPORTED_TARGET xlsxwriter cairo-pdf cairo-ft freetype2)
target_link_libraries(quorvale_exports PUBLIC PkgConfig::QV_EXPORT_LIBS)

set(QV_FONT_PACKAGES ${CMAKE_SOURCE_DIR}/tools/pdf-fonts)
set(QV_FONT_PRIMARY ${QV_FONT_PACKAGES}/node_modules/@expo-google-fonts/noto-sans/400Regular/NotoSans_400Regular.ttf)
set(QV_FONT_FALLBACK ${QV_FONT_PACKAGES}/node_modules/@expo-google-fonts/noto-sans-sc/100Thin/NotoSansSC_100Thin.ttf)

# The fonts are installed while configuring, not as a step of the build: a step that a library's
# sources wait for holds back the compilation of every target that links the library (the Ninja
# generator orders a target's objects after its dependencies' custom commands), which kept most of
# the build waiting. A change of the lock file configures again, and so installs them again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QV_FONT_PACKAGES}/package-lock.json)
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/setup-npm tools/pdf-fonts RESULT_VARIABLE QV_FONT_SETUP)
if(NOT QV_FONT_SETUP EQUAL 0 OR NOT EXISTS ${QV_FONT_PRIMARY} OR NOT EXISTS ${QV_FONT_FALLBACK})
  message(FATAL_ERROR "The PDF fonts could not be installed (scripts/setup-npm tools/pdf-fonts)")
endif()

# The lock file's digest is part of the compile line: a compiler cache hashes the source and its
# headers, never the files .incbin pulls in, and must not hand back an object with old fonts.
file(SHA256 ${QV_FONT_PACKAGES}/package-lock.json QV_FONT_LOCK_DIGEST)
set(QV_FONT_SOURCE ${CMAKE_SOURCE_DIR}/src/exports/layout/bundled_fonts.cpp)
set_source_files_properties(${QV_FONT_SOURCE} PROPERTIES
  OBJECT_DEPENDS "${QV_FONT_PRIMARY};${QV_FONT_FALLBACK}"
  COMPILE_DEFINITIONS "QV_FONT_PRIMARY_FILE=\"${QV_FONT_PRIMARY}\";QV_FONT_FALLBACK_FILE=\"${QV_FONT_FALLBACK}\";QV_FONT_LOCK_DIGEST=${QV_FONT_LOCK_DIGEST}")

# The fonts' licence travels with the program in its copyright file (cmake/package.cmake).
