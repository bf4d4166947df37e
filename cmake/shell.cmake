# The desktop program quorvale-schedule: GTK 4 + WebKitGTK 6.0 showing the React page, which is
# built with npm and embedded into the binary. The core and quorvale-dispatch never need any of it.

if(NOT QV_BUILD_SHELL)
  return()
endif()

pkg_check_modules(QV_DESKTOP IMPORTED_TARGET gtk4 webkitgtk-6.0 libsoup-3.0)
pkg_check_modules(QV_BROTLI_DEC IMPORTED_TARGET libbrotlidec)
pkg_check_modules(QV_BROTLI_ENC IMPORTED_TARGET libbrotlienc)
if(NOT QV_DESKTOP_FOUND OR NOT QV_BROTLI_DEC_FOUND OR NOT QV_BROTLI_ENC_FOUND)
  message(WARNING "GTK 4, WebKitGTK 6.0 or Brotli is missing: quorvale-schedule is not built (scripts/setup installs them)")
  return()
endif()

set(QV_WEB_DIR ${CMAKE_SOURCE_DIR}/web)
# Where the page is built and embedded from. The package's Release build gives a folder of its own,
# so that it never rewrites the page that the developer build's browser tests serve while they run.
set(QV_WEB_DIST ${QV_WEB_DIR}/dist CACHE PATH "Folder the web page is built into")
set(QV_WEB_STAMP ${CMAKE_CURRENT_BINARY_DIR}/web-dist.stamp)
find_program(QV_NPM npm)
find_program(QV_NODE node)

# The page: rebuilt whenever a source of it changes.
file(GLOB_RECURSE QV_WEB_INPUTS CONFIGURE_DEPENDS ${QV_WEB_DIR}/src/* ${QV_WEB_DIR}/public/*)
list(APPEND QV_WEB_INPUTS ${QV_WEB_DIR}/index.html ${QV_WEB_DIR}/package.json ${QV_WEB_DIR}/package-lock.json
  ${QV_WEB_DIR}/vite.config.ts ${QV_WEB_DIR}/tsconfig.json)
if(QV_NPM)
  add_custom_command(OUTPUT ${QV_WEB_STAMP}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/setup-npm web
    COMMAND ${QV_NPM} run --silent build -- --outDir ${QV_WEB_DIST}
    COMMAND ${CMAKE_COMMAND} -E touch ${QV_WEB_STAMP}
    WORKING_DIRECTORY ${QV_WEB_DIR}
    DEPENDS ${QV_WEB_INPUTS}
    COMMENT "Building the web page (npm run build)"
    VERBATIM)
elseif(EXISTS ${QV_WEB_DIST}/index.html)
  message(WARNING "npm not found: embedding web/dist as it is")
  add_custom_command(OUTPUT ${QV_WEB_STAMP}
    COMMAND ${CMAKE_COMMAND} -E touch ${QV_WEB_STAMP}
    DEPENDS ${QV_WEB_DIST}/index.html
    VERBATIM)
else()
  message(WARNING "npm not found and no web/dist: quorvale-schedule is not built (scripts/setup installs Node.js and npm)")
  return()
endif()

# The shell layer stands on lib; its headers are reached like every layer's (cmake/layers.cmake).
qv_layer_root(shell QV_SHELL_ROOT)

# The build-time embedder, and the table it writes.
add_executable(qv-embed-web src/shell/embed_web_files_tool.cpp)
target_include_directories(qv-embed-web PRIVATE ${QV_SHELL_ROOT})
target_link_libraries(qv-embed-web PRIVATE PkgConfig::QV_BROTLI_ENC)

set(QV_WEB_TABLE_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_web_files.cpp)
set(QV_WEB_TABLE_BIN ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_web_files.bin)
add_custom_command(OUTPUT ${QV_WEB_TABLE_CPP} ${QV_WEB_TABLE_BIN}
  COMMAND qv-embed-web ${QV_WEB_DIST} ${QV_WEB_TABLE_CPP} ${QV_WEB_TABLE_BIN}
  DEPENDS qv-embed-web ${QV_WEB_STAMP}
  COMMENT "Embedding web/dist"
  VERBATIM)
# The table pulls its blob in with .incbin, which the compiler's own dependency scan cannot see.
set_source_files_properties(${QV_WEB_TABLE_CPP} PROPERTIES OBJECT_DEPENDS ${QV_WEB_TABLE_BIN})

add_library(quorvale_web_files STATIC ${QV_WEB_TABLE_CPP} src/shell/embedded_files.cpp)
target_include_directories(quorvale_web_files PUBLIC ${QV_SHELL_ROOT})
target_link_libraries(quorvale_web_files PUBLIC PkgConfig::QV_BROTLI_DEC)

add_library(quorvale_shell STATIC
  src/shell/app_config.cpp
  src/shell/bridge.cpp
  src/shell/context_menu.cpp
  src/shell/desktop_shell.cpp
  src/shell/input_order.cpp
  src/shell/main_thread_dialogs.cpp
  src/shell/memory_release.cpp
  src/shell/rendering.cpp
  src/shell/single_instance.cpp
  src/shell/startup.cpp
  src/shell/web_resources.cpp
  src/shell/web_sandbox.cpp
  src/shell/window_probe.cpp
  src/shell/worker_pool.cpp)
target_include_directories(quorvale_shell PUBLIC ${QV_SHELL_ROOT})
target_link_libraries(quorvale_shell PUBLIC quorvale_lib PkgConfig::QV_DESKTOP PkgConfig::QV_BROTLI_DEC)
# The window tests' probe (shell/window_probe.h) is a test hook: the package's build leaves it out.
option(QV_WINDOW_PROBE "Build the window tests' probe (QV_TEST_REPORT_FILE) into the program" ON)
target_compile_definitions(quorvale_shell PRIVATE QV_WINDOW_PROBE=$<BOOL:${QV_WINDOW_PROBE}>)
# The embedded table comes in only where a program is linked (qv_link_web_files): a library
# dependency would hold back the compilation of the shell and of its tests until the page, its
# embedder and the table had all been built, the longest chain of the build.
function(qv_link_web_files target)
  target_link_libraries(${target} PRIVATE $<TARGET_FILE:quorvale_web_files> PkgConfig::QV_BROTLI_DEC)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:quorvale_web_files>)
endfunction()
set_target_properties(quorvale_shell PROPERTIES UNITY_BUILD ${QV_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 0)

add_executable(quorvale-schedule src/app/main.cpp)
target_link_libraries(quorvale-schedule PRIVATE quorvale_shell)
qv_link_web_files(quorvale-schedule)

# The yardstick of bench/window-input.sh: a plain page in the same engine, with the engine's defaults
# or painted as the program paints.
add_executable(quorvale-plain-input bench/window/plain_input_window.cpp)
target_link_libraries(quorvale-plain-input PRIVATE quorvale_shell)
qv_link_web_files(quorvale-plain-input)
# Its week-switch floor: the program's saved markup swapped in a window that paints as the program's.
add_executable(quorvale-week-floor bench/window/week_floor_window.cpp)
target_link_libraries(quorvale-week-floor PRIVATE quorvale_shell)
qv_link_web_files(quorvale-week-floor)

include(GNUInstallDirs)
install(TARGETS quorvale-schedule RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES icons/com.quorvale.Schedule.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES icons/com.quorvale.Schedule.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# Tests: the embedded table, the app:// answers, the guard and the dialog hand-off (GoogleTest);
# the real window under Xvfb; the page in Chromium talking to quorvale-dispatch.
# (GoogleTest is found by cmake/tests.cmake.)
file(GLOB QV_SHELL_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/shell/*.cpp)
if(QV_SHELL_TEST_SOURCES)
  add_executable(test_shell ${QV_SHELL_TEST_SOURCES})
  target_link_libraries(test_shell PRIVATE quorvale_shell GTest::gtest GTest::gtest_main)
  qv_link_web_files(test_shell)
  target_compile_definitions(test_shell PRIVATE QV_WEB_DIST="${QV_WEB_DIST}")
  # Built like the other suites (cmake/tests.cmake): without optimisation, as one source.
  target_compile_options(test_shell PRIVATE -O0)
  set_target_properties(test_shell PROPERTIES UNITY_BUILD ${QV_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 0)
  gtest_discover_tests(test_shell DISCOVERY_TIMEOUT 60)
endif()

# The window tests read the probe: a build without it has none.
if(QV_WINDOW_PROBE)
  add_test(NAME e2e_window
    COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/window-smoke.sh $<TARGET_FILE:quorvale-schedule>
            ${CMAKE_CURRENT_BINARY_DIR}/e2e-window)
  # Both end-to-end tests are among the longest: they start first (see cmake/test_costs.cmake).
  # The window tests type under load of their own (a busy loop on every core): they run alone, so
  # what they prove does not also depend on how many other tests share the machine.
  set_tests_properties(e2e_window PROPERTIES TIMEOUT 300 COST 40 RUN_SERIAL TRUE)
  # Typing into the real window's time and date fields, and closing it from the keyboard.
  add_test(NAME e2e_window_typing
    COMMAND xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session --
            python3 ${CMAKE_SOURCE_DIR}/tests/e2e/window-typing.py $<TARGET_FILE:quorvale-schedule>
            $<TARGET_FILE:quorvale-dispatch> ${CMAKE_CURRENT_BINARY_DIR}/e2e-window-typing)
  set_tests_properties(e2e_window_typing PROPERTIES TIMEOUT 300 COST 40 RUN_SERIAL TRUE)
endif()
# The page built and tested once more with the Node.js that scripts/setup installs on a fresh
# Debian 12, so that a newer Node.js on this machine cannot hide a page tool that needs more.
if(QV_NPM)
  add_test(NAME web_debian_node COMMAND ${CMAKE_SOURCE_DIR}/tests/web/with-debian-node.sh ${QV_WEB_DIR}
    ${CMAKE_CURRENT_BINARY_DIR}/web-debian-node)
  set_tests_properties(web_debian_node PROPERTIES TIMEOUT 900 COST 55)
endif()
if(QV_NODE)
  add_test(NAME e2e_browser COMMAND ${QV_NODE} --test ${CMAKE_SOURCE_DIR}/tests/e2e/browser.test.mjs
    ${CMAKE_SOURCE_DIR}/tests/e2e/schedule.test.mjs ${CMAKE_SOURCE_DIR}/tests/e2e/screens.test.mjs)
  set_tests_properties(e2e_browser PROPERTIES TIMEOUT 300 COST 50
    ENVIRONMENT "QV_DISPATCH_BINARY=$<TARGET_FILE:quorvale-dispatch>;QV_WEB_DIST=${QV_WEB_DIST}")
endif()
