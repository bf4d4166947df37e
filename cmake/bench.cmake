find_package(benchmark REQUIRED)

# Benchmarks measure speed; they are built with everything else but never run as tests.
file(GLOB QV_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
add_executable(quorvale-bench ${QV_BENCH_SOURCES})
target_link_libraries(quorvale-bench PRIVATE quorvale_lib benchmark::benchmark)
# Compiled together like the libraries (QV_UNITY_BUILD); the backup benchmarks keep a workspace,
# a cache folder and a size reader of their own, under the names the shared ones have.
set_target_properties(quorvale-bench PROPERTIES UNITY_BUILD ${QV_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 0)
set_source_files_properties(${CMAKE_SOURCE_DIR}/bench/backup_bench.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
