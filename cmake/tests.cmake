find_package(GTest REQUIRED)
include(GoogleTest)

# The headers nearly every source includes. The tests parse them once into a precompiled header
# (parsing them took about half of a small test's compile time). The optimised layers do without:
# through a precompiled header, GCC 12 loses track of which code comes from system headers and
# reports its own false -Warray-bounds findings in them.
set(QV_COMMON_PCH
  <nlohmann/json.hpp> <absl/time/civil_time.h> <absl/time/time.h> <sqlite3.h>
  <algorithm> <array> <chrono> <cstdint> <expected> <filesystem> <functional> <map> <memory>
  <optional> <set> <span> <string> <string_view> <tuple> <unordered_map> <utility> <variant>
  <vector>)

# The helpers every suite shares, compiled once. Test code itself is built without optimisation:
# the code under test keeps its own, and the tests' tables of JSON literals cost far more to
# optimise than they ever cost to run.
file(GLOB QV_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_library(quorvale_test_support STATIC ${QV_TEST_SUPPORT})
target_include_directories(quorvale_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(quorvale_test_support PUBLIC quorvale_lib GTest::gtest)
target_compile_definitions(quorvale_test_support PUBLIC QV_DISPATCH_BINARY="$<TARGET_FILE:quorvale-dispatch>")
target_compile_options(quorvale_test_support PUBLIC -O0)
target_precompile_headers(quorvale_test_support PRIVATE ${QV_COMMON_PCH} <gtest/gtest.h>)

# One test binary per folder of tests/, built from every source in it, compiled together as one
# source (a unity build): alone, each test source spent most of its compile time on what they all
# share (the headers' templates, GoogleTest's and the JSON library's instantiations). A name that
# two sources of one folder both define at namespace scope therefore fails the build; give it
# one definition in the folder's fixture, or a name of its own.
foreach(suite base platform rules db records staffing location_schedule exports backups lib)
  file(GLOB_RECURSE suite_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${suite}/*.cpp)
  if(suite_sources)
    add_executable(test_${suite} ${suite_sources})
    target_link_libraries(test_${suite} PRIVATE quorvale_test_support GTest::gtest_main)
    target_precompile_headers(test_${suite} REUSE_FROM quorvale_test_support)
    set_target_properties(test_${suite} PROPERTIES UNITY_BUILD ${QV_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 0)
    # Some tests run the built driver. Only the link waits for it: a target-level dependency
    # would hold back every test source's compilation until all the layers had been built.
    set_property(TARGET test_${suite} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:quorvale-dispatch>)
    gtest_discover_tests(test_${suite} DISCOVERY_TIMEOUT 60)
  endif()
endforeach()

# The longest tests start first (cmake/test_costs.cmake).
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_SOURCE_DIR}/cmake/test_costs.cmake)
