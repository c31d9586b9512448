# What a build of the updater trusts: the release keys, the oldest release it accepts and the installer's
# Authenticode signer. korvane_trust_settings() checks the three texts and warns where a Release build
# would trust more than the team may think; it also runs in script mode, so that its checks can be tested.
#
# korvane_trust_settings(BUILD_TYPE KEYS MIN_SEQUENCE SIGNER) sets in the caller:
#   KORVANE_TRUST_KEYS_TEXT      the keys, separated by single blanks
#   KORVANE_TRUST_MIN_SEQUENCE   the minimum sequence as decimal digits (0 when empty)
#   KORVANE_TRUST_SIGNER         the signer's SHA-1 thumbprint as 40 upper-case hex digits, or empty
function(korvane_trust_settings build_type keys min_sequence signer)
  string(REGEX REPLACE "[ ,\t\n]+" ";" key_list "${keys}")
  foreach(key IN LISTS key_list)
    string(LENGTH "${key}" key_length)
    if(key AND (NOT key MATCHES "^RW[A-Za-z0-9+/]+$" OR NOT key_length EQUAL 56))
      message(FATAL_ERROR "KORVANE_RELEASE_KEYS: \"${key}\" is not a minisign public key line (RW...)")
    endif()
  endforeach()
  string(REPLACE ";" " " keys_text "${key_list}")
  string(STRIP "${keys_text}" keys_text)

  if("${min_sequence}" STREQUAL "")
    set(min_sequence 0)
  endif()
  # The program reads it as a 64-bit number; 18 digits keep it below what could wrap.
  string(LENGTH "${min_sequence}" min_length)
  if(NOT min_sequence MATCHES "^[0-9]+$" OR min_length GREATER 18)
    message(FATAL_ERROR "KORVANE_MIN_RELEASE_SEQUENCE: \"${min_sequence}\" is not a release sequence (up to 18 digits)")
  endif()
  string(REGEX REPLACE "^0+([0-9])" "\\1" min_sequence "${min_sequence}")

  # Thumbprints are shown with blanks or colons between the bytes; either is taken.
  string(REGEX REPLACE "[ :]" "" signer_text "${signer}")
  string(TOUPPER "${signer_text}" signer_text)
  if(signer_text AND NOT signer_text MATCHES "^[0-9A-F]+$")
    message(FATAL_ERROR "KORVANE_INSTALLER_SIGNER: \"${signer}\" is not a SHA-1 thumbprint (40 hex digits)")
  endif()
  string(LENGTH "${signer_text}" signer_length)
  if(signer_text AND NOT signer_length EQUAL 40)
    message(FATAL_ERROR "KORVANE_INSTALLER_SIGNER: \"${signer}\" is not a SHA-1 thumbprint (40 hex digits)")
  endif()

  if(build_type STREQUAL "Release")
    if(NOT keys_text)
      message(WARNING "KORVANE_RELEASE_KEYS is empty: this Release build verifies no release. Anyone on the "
        "path to an http:// mirror can replace Game.exe, which the updater then starts with administrator "
        "rights, and an installer signed by any publisher Windows trusts is run. See README.md, "
        "\"Builds without release keys\".")
      if(NOT signer_text)
        message(WARNING "KORVANE_INSTALLER_SIGNER is empty too: set it to the SHA-1 thumbprint of the "
          "certificate that signs the installer, so that no other publisher's installer runs.")
      endif()
    elseif(min_sequence STREQUAL "0")
      message(WARNING "KORVANE_MIN_RELEASE_SEQUENCE is 0: a new installation accepts any release ever signed. "
        "Set it to the sequence of the release this build ships with.")
    endif()
  endif()

  set(KORVANE_TRUST_KEYS_TEXT "${keys_text}" PARENT_SCOPE)
  set(KORVANE_TRUST_MIN_SEQUENCE "${min_sequence}" PARENT_SCOPE)
  set(KORVANE_TRUST_SIGNER "${signer_text}" PARENT_SCOPE)
endfunction()

# In script mode (cmake -DBUILD_TYPE=... -DKEYS=... -DMIN_SEQUENCE=... -DSIGNER=... -P KorvaneTrust.cmake):
# the checks alone, and the results as "name=value" lines.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  korvane_trust_settings("${BUILD_TYPE}" "${KEYS}" "${MIN_SEQUENCE}" "${SIGNER}")
  message(STATUS "keys=${KORVANE_TRUST_KEYS_TEXT}")
  message(STATUS "min_sequence=${KORVANE_TRUST_MIN_SEQUENCE}")
  message(STATUS "signer=${KORVANE_TRUST_SIGNER}")
endif()
