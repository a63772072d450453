# Test programs and the tests in them that drive real programs (browsers,
# the file manager, Tidemark's own window) on a display of their own. Such a
# test keeps several processors busy, so each counts as several of ctest's
# parallel jobs: `ctest -j N` runs only as many of them at once as N
# processors carry, beside the plain tests, and a busy machine slows them
# down instead of starving them.
include_guard(GLOBAL)
include(GoogleTest)

# Discovers the tests of `target` as gtest_discover_tests does, with
# PROPERTIES for all of them. REAL_PROGRAMS, a --gtest_filter pattern
# ("Suite.*:Other.OneTest"), names the tests that drive real programs; ALL
# says that every test of the target does.
function(tidemark_discover_tests target)
  cmake_parse_arguments(ARG "ALL" "REAL_PROGRAMS" "PROPERTIES" ${ARGN})
  # A quarter of the machine each, at least two: on 8 processors, two such
  # tests at once.
  cmake_host_system_information(RESULT processors QUERY NUMBER_OF_LOGICAL_CORES)
  math(EXPR weight "(${processors} + 3) / 4")
  if(weight LESS 2)
    set(weight 2)
  endif()
  set(real PROCESSORS ${weight} ${ARG_PROPERTIES})
  set(plain ${ARG_PROPERTIES})
  if(NOT plain)
    # A property that changes nothing: gtest_discover_tests wants one.
    set(plain PROCESSORS 1)
  endif()
  if(ARG_ALL)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${real})
  elseif(ARG_REAL_PROGRAMS)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_LIST ${target}_PLAIN
                         TEST_FILTER "-${ARG_REAL_PROGRAMS}" PROPERTIES ${plain})
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_LIST ${target}_REAL
                         TEST_FILTER "${ARG_REAL_PROGRAMS}" PROPERTIES ${real})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${plain})
  endif()
endfunction()
