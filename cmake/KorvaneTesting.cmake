# Test programs run under Wine through tools/wine-run.sh (ctest's emulator).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/tools/wine-run.sh")
find_package(GTest REQUIRED CONFIG)

# korvane_test(NAME SOURCES a.cpp ... LIBS lib ... [WITH_SERVER [WITH_HTTPS]] [TIMEOUT s] [WRAPPER script])
# One executable per module: Wine start-up costs time, so cases are grouped inside.
# WITH_SERVER starts a loopback update server for the run, WITH_HTTPS also a TLS one and a CONNECT
# proxy (see tools/wine-run.sh). WRAPPER names a bash script that starts what else the run needs and
# then runs the program (through tools/wine-run.sh) given as its arguments.
function(korvane_test name)
  cmake_parse_arguments(T "WITH_SERVER;WITH_HTTPS" "TIMEOUT;WRAPPER" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/common")
  target_compile_definitions(${name} PRIVATE "KORVANE_SOURCE_DIR=\"Z:${CMAKE_SOURCE_DIR}\"")
  if(T_WRAPPER)
    add_test(NAME ${name} COMMAND bash ${T_WRAPPER} ${CMAKE_SOURCE_DIR}/tools/wine-run.sh $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set(env "")
  if(T_WITH_SERVER)
    list(APPEND env "KORVANE_WITH_SERVER=1")
  endif()
  if(T_WITH_HTTPS)
    list(APPEND env "KORVANE_WITH_HTTPS=1")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  # A Wine program that is killed from outside (its wineserver ended, say) can still exit with 0, so a
  # run passes only when GoogleTest itself said so at its end, and no case failed.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}"
    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ test"
    FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
endfunction()
