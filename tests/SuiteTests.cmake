# Run by ctest before it lists the tests: registers one test per GoogleTest
# suite of the program TEST_EXECUTABLE, each running that suite's cases in one
# process. The list is read again only when the program or this file is newer
# than it.
# Set by the including file: TEST_PROGRAM, TEST_EXECUTABLE, TEST_WORKING_DIR,
# TEST_LIST_FILE, TEST_ENVIRONMENT and TEST_RESOURCE_LOCK (may be empty).
# With QUENBAR_CASE_TIMEOUT (seconds) in the environment, a suite's time-out is
# that once for each of its cases. A suite with a skipped case still passes or
# fails on the others: the skip shows only in its output.
if(NOT EXISTS "${TEST_EXECUTABLE}")
  # Not built (yet): one test that fails, as a missing program should.
  add_test("${TEST_PROGRAM}:NOT_BUILT" "${TEST_EXECUTABLE}")
  return()
endif()
if(NOT EXISTS "${TEST_LIST_FILE}" OR "${TEST_EXECUTABLE}" IS_NEWER_THAN "${TEST_LIST_FILE}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${TEST_LIST_FILE}")
  execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    TIMEOUT 30
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    add_test("${TEST_PROGRAM}:LIST_FAILED" "${TEST_EXECUTABLE}" --gtest_list_tests)
    return()
  endif()
  # A suite's line starts without a space ("Suite." or "Prefix/Suite.  # TypeParam = ..."),
  # its cases' lines with two; a disabled suite stays out, as gtest leaves it out
  # of a plain run. Brackets and semicolons, which no suite name holds, would
  # split the lines wrongly.
  string(REGEX REPLACE "[][;]" "_" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  set(suite)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_")
        set(suite)
      else()
        list(APPEND suites "${suite}")
        set(cases_${suite} 0)
      endif()
    elseif(suite AND line MATCHES "^  [^ ]")
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
    endif()
  endforeach()
  set(entries)
  foreach(suite IN LISTS suites)
    list(APPEND entries "${suite}=${cases_${suite}}")
  endforeach()
  file(WRITE "${TEST_LIST_FILE}" "${entries}")
endif()
file(READ "${TEST_LIST_FILE}" entries)
if(NOT entries)
  # A listing read as no suite at all is a fault here, not an empty program:
  # a test that fails and shows the listing.
  add_test("${TEST_PROGRAM}:NO_SUITE_READ" "${TEST_EXECUTABLE}" --gtest_list_tests)
  set_tests_properties("${TEST_PROGRAM}:NO_SUITE_READ" PROPERTIES WILL_FAIL TRUE)
  return()
endif()
# Named after the program too: two programs may hold suites of one name. The
# suites with the most cases start first, so that the longest do not end the run
# alone.
foreach(entry IN LISTS entries)
  string(REGEX MATCH "^(.*)=([0-9]+)$" entry "${entry}")
  set(suite "${CMAKE_MATCH_1}")
  set(cases "${CMAKE_MATCH_2}")
  set(name "${TEST_PROGRAM}:${suite}")
  add_test("${name}" "${TEST_EXECUTABLE}" "--gtest_filter=${suite}.*")
  set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${TEST_WORKING_DIR}" ENVIRONMENT "${TEST_ENVIRONMENT}"
                                            COST "${cases}")
  if("$ENV{QUENBAR_CASE_TIMEOUT}" MATCHES "^[0-9]+$")
    math(EXPR timeout "$ENV{QUENBAR_CASE_TIMEOUT} * ${cases}")
    set_tests_properties("${name}" PROPERTIES TIMEOUT "${timeout}")
  endif()
  if(TEST_RESOURCE_LOCK)
    set_tests_properties("${name}" PROPERTIES RESOURCE_LOCK "${TEST_RESOURCE_LOCK}")
  endif()
endforeach()
