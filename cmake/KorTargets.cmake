# Warnings for our own code; third-party headers come in as system includes.
function(kor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A library made of every .cpp under its folder, so adding a module needs no edit here.
function(kor_library name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  kor_warnings(${name})
endfunction()

# What every test runs with, as test properties (one value each: gtest_discover_tests splits lists):
# - glibc's allocator on transparent huge pages. A game or GPU test maps hundreds of megabytes (the
#   software GPU's targets and textures, the baked lattice), and faulting them in a 4 KiB page at a
#   time costs it a fifth of its time.
# - the software GPU rasterising on the drawing thread. ctest already runs a test per core; a pool of
#   raster threads per test only makes them wait on each other.
set(KOR_TEST_ENVIRONMENT ENVIRONMENT "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"
    ENVIRONMENT_MODIFICATION "LP_NUM_THREADS=set:0")

# One test binary per folder of tests (with its subfolders), each test registered with ctest.
function(kor_tests name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  kor_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 300 PROPERTIES TIMEOUT 600 ${KOR_TEST_ENVIRONMENT})
endfunction()

# Precompiles the standard, fmt and glm headers nearly every file includes, and the target's own
# heaviest headers (project paths, or <system> names), into one header forced into each of the
# target's files. CMake marks that header a system header, so the project headers listed here warn
# only where they are compiled without it: each is also included by a target that precompiles
# none of them (kor_report, kor_telemetry, the benchmarks, kor_shot).
function(kor_precompile target)
  set(own)
  foreach(h IN LISTS ARGN)
    if(h MATCHES "^<")
      list(APPEND own "${h}")
    else()
      list(APPEND own "\"${h}\"")
    endif()
  endforeach()
  target_precompile_headers(${target} PRIVATE
    <algorithm> <array> <cmath> <cstdint> <expected> <functional> <memory> <optional> <span>
    <string> <string_view> <unordered_map> <utility> <variant> <vector>
    <fmt/format.h> <glm/glm.hpp> <glm/gtc/quaternion.hpp> ${own})
endfunction()
