# Run once a test program is linked (kx_discover_test_suites in tests/CMakeLists.txt): lists the
# program's tests and writes the CTest script that adds one CTest test per test suite. Every test
# of a suite runs in one process, each from a fresh platform root (the shared test main); a failing
# test is named in the output of its suite's CTest test.
#
# Input: KX_PROGRAM, KX_LIST (the script to write), KX_PREFIX, KX_LABELS, KX_ENVIRONMENT (more
# "NAME=value" entries for the program), KX_WORKING_DIRECTORY.

# A suite may take 120 seconds per test, 15 minutes at the most; the program learns its limit
# (KX_TEST_TIME_LIMIT), so that its watchdog prints every thread's stack before CTest ends it.
set(seconds_per_test 120)
set(seconds_at_most 900)

set(script "")
if(KX_ENVIRONMENT)
  set(extra_environment ";${KX_ENVIRONMENT}")
else()
  set(extra_environment "")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${KX_ENVIRONMENT} "${KX_PROGRAM}" --gtest_list_tests
                WORKING_DIRECTORY "${KX_WORKING_DIRECTORY}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  # The listing failed: one test that runs the program whole, so the failure shows in CTest.
  message(WARNING "${KX_PROGRAM} --gtest_list_tests failed (${status}): ${errors}")
  string(APPEND script "add_test([==[${KX_PREFIX}LISTING_FAILED]==] [==[${KX_PROGRAM}]==])\n")
else()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
    elseif(line MATCHES "^  [^ ]" AND DEFINED suite)
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
  endforeach()
  foreach(suite IN LISTS suites)
    set(name "${KX_PREFIX}${suite}.*")
    math(EXPR timeout "${seconds_per_test} * ${count_${suite}}")
    if(timeout GREATER seconds_at_most)
      set(timeout ${seconds_at_most})
    endif()
    string(APPEND script
      "add_test([==[${name}]==] [==[${KX_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${KX_WORKING_DIRECTORY}]==]"
      " TIMEOUT ${timeout} LABELS [==[${KX_LABELS}]==]"
      " ENVIRONMENT [==[KX_TEST_TIME_LIMIT=${timeout}${extra_environment}]==])\n")
  endforeach()
endif()
file(WRITE "${KX_LIST}" "${script}")
