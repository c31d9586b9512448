# The build's trust settings as cmake/KorvaneTrust.cmake checks them: malformed values stop the build,
# and a Release build that verifies nothing (or accepts any release ever signed) says so where the
# team sees it. Run as: cmake -DMODULE=cmake/KorvaneTrust.cmake -P trust_settings_test.cmake
string(REPEAT "A" 53 key_tail)
set(key "RWQ${key_tail}")
set(thumb "0123456789abcdef0123456789ABCDEF01234567")

# Each case: name | build type | keys | minimum sequence | signer | exit 0? | text that must appear | text that must not
set(cases
  "unsigned release|Release||||1|KORVANE_RELEASE_KEYS is empty|KORVANE_MIN_RELEASE_SEQUENCE is 0"
  "unsigned release names no signer|Release||||1|KORVANE_INSTALLER_SIGNER is empty too|"
  "unsigned release with a signer|Release|||${thumb}|1|signer=0123456789ABCDEF0123456789ABCDEF01234567|KORVANE_INSTALLER_SIGNER is empty"
  "unsigned debug build|Debug||||1|keys=|KORVANE_RELEASE_KEYS is empty"
  "signed release, no minimum|Release|${key}|0||1|KORVANE_MIN_RELEASE_SEQUENCE is 0|KORVANE_RELEASE_KEYS is empty"
  "signed release with a minimum|Release|${key}, ${key}|001700000000||1|min_sequence=1700000000|Warning"
  "empty minimum|Debug||||1|min_sequence=0|"
  "signer with colons|Debug|||01:23:45:67:89:ab:cd:ef:01:23:45:67:89:AB:CD:EF:01:23:45:67|1|signer=0123456789ABCDEF0123456789ABCDEF01234567|"
  "malformed key|Release|RWQshort|||0|is not a minisign public key line|"
  "minimum not a number|Release||12x||0|is not a release sequence|"
  "minimum too long|Release||1234567890123456789||0|is not a release sequence|"
  "signer too short|Release|||0123456789abcdef0123456789ABCDEF0123456|0|is not a SHA-1 thumbprint|"
  "signer not hex|Release|||0123456789abcdef0123456789ABCDEF0123456g|0|is not a SHA-1 thumbprint|")

set(failures 0)
foreach(case IN LISTS cases)
  # Fields may be empty, which CMake lists do not keep apart: read them with one pattern instead.
  if(NOT case MATCHES "^([^|]*)\\|([^|]*)\\|([^|]*)\\|([^|]*)\\|([^|]*)\\|([01])\\|([^|]*)\\|([^|]*)$")
    message(FATAL_ERROR "malformed case: ${case}")
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(build_type "${CMAKE_MATCH_2}")
  set(keys "${CMAKE_MATCH_3}")
  set(min_sequence "${CMAKE_MATCH_4}")
  set(signer "${CMAKE_MATCH_5}")
  set(succeeds "${CMAKE_MATCH_6}")
  set(must "${CMAKE_MATCH_7}")
  set(must_not "${CMAKE_MATCH_8}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} "-DBUILD_TYPE=${build_type}" "-DKEYS=${keys}" "-DMIN_SEQUENCE=${min_sequence}"
            "-DSIGNER=${signer}" -P "${MODULE}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 60)
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}")
  set(problem "")
  if(succeeds AND NOT rc EQUAL 0)
    set(problem "failed (${rc})")
  elseif(NOT succeeds AND rc EQUAL 0)
    set(problem "passed, but must stop the build")
  endif()
  if(must)
    string(FIND "${flat}" "${must}" at)
    if(at EQUAL -1)
      string(APPEND problem " lacks \"${must}\"")
    endif()
  endif()
  if(must_not)
    string(FIND "${flat}" "${must_not}" at)
    if(NOT at EQUAL -1)
      string(APPEND problem " has \"${must_not}\"")
    endif()
  endif()
  if(problem)
    message("FAIL ${name}:${problem}\n${out}")
    math(EXPR failures "${failures} + 1")
  else()
    message("ok   ${name}")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
