# Run as a test (cmake -P, with BUILD_DIR): the tests that start the whole
# program or the relay share the one ScriptRelay of the run's session bus, and
# ctest must keep them apart. Lists them as ctest sees them, after the test
# lists are read, and fails on one without the lock or its environment.
execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --show-only=json-v1 -R "ProgramEndToEnd|MediaEndToEnd|scriptrelay_tests"
  WORKING_DIRECTORY "${BUILD_DIR}"
  OUTPUT_VARIABLE json
  ERROR_QUIET
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ctest could not list the tests")
endif()
string(JSON count LENGTH "${json}" tests)
if(count EQUAL 0)
  message(FATAL_ERROR "no test of the program or the relay was listed")
endif()
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON test GET "${json}" tests ${index})
  string(JSON name GET "${test}" name)
  string(JSON properties ERROR_VARIABLE none GET "${test}" properties)
  set(lock)
  set(environment)
  if(NOT none)
    string(JSON entries LENGTH "${properties}")
    math(EXPR lastEntry "${entries} - 1")
    foreach(entry RANGE ${lastEntry})
      string(JSON property GET "${properties}" ${entry} name)
      string(JSON value GET "${properties}" ${entry} value)
      if(property STREQUAL "RESOURCE_LOCK")
        set(lock "${value}")
      elseif(property STREQUAL "ENVIRONMENT")
        set(environment "${value}")
      endif()
    endforeach()
  endif()
  if(NOT lock MATCHES "\"scriptrelay\"")
    message(SEND_ERROR "${name} runs without the scriptrelay lock")
  endif()
  if(NOT environment MATCHES "\"QUENBAR_RESOURCES=")
    message(SEND_ERROR "${name} runs without QUENBAR_RESOURCES: ${environment}")
  endif()
endforeach()
message(STATUS "${count} tests hold the scriptrelay lock")
