find_package(GTest REQUIRED)
include(GoogleTest)

# One test binary per folder of tests/, built from every source in it plus the shared helpers.
file(GLOB QV_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
foreach(suite base platform rules db staffing location_schedule exports backups lib)
  file(GLOB_RECURSE suite_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${suite}/*.cpp)
  if(suite_sources)
    add_executable(test_${suite} ${suite_sources} ${QV_TEST_SUPPORT})
    target_include_directories(test_${suite} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(test_${suite} PRIVATE quorvale_lib GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(test_${suite} PRIVATE
      QV_DISPATCH_BINARY="$<TARGET_FILE:quorvale-dispatch>")
    add_dependencies(test_${suite} quorvale-dispatch)
    gtest_discover_tests(test_${suite} DISCOVERY_TIMEOUT 60)
  endif()
endforeach()
