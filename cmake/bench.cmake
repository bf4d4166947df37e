find_package(benchmark REQUIRED)

# Benchmarks measure speed; they are built with everything else but never run as tests.
file(GLOB QV_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
add_executable(quorvale-bench ${QV_BENCH_SOURCES})
target_link_libraries(quorvale-bench PRIVATE quorvale_lib benchmark::benchmark)
