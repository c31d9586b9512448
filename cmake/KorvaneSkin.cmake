# Skins compiled into the updater. A skin folder holds skin.xml (the window's layout, which becomes
# XML resource 4) and the pictures it names, listed in resources.txt one a line:
#     <resource number> <resource type> <file in the folder>      e.g.  113 PNG background.jpg
# The layout names them as res='113' restype='png'. Before the program is linked, tools/skincheck
# checks the folder with the engine's own parser and builder: a bad skin fails the build with the
# parser's message and the line, instead of failing at a player's start.

# korvane_skin_resources(DIR OUT_LINES OUT_FILES): the resource-script lines for the folder's
# pictures and every file the program's resources depend on.
function(korvane_skin_resources dir out_lines out_files)
  set(list_file "${dir}/resources.txt")
  if(NOT EXISTS "${dir}/skin.xml" OR NOT EXISTS "${list_file}")
    message(FATAL_ERROR "Skin folder ${dir}: needs skin.xml and resources.txt")
  endif()
  file(READ "${list_file}" text)
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";" entries "${text}")
  set(lines "")
  set(files "${dir}/skin.xml" "${list_file}")
  foreach(entry IN LISTS entries)
    string(STRIP "${entry}" entry)
    if(entry STREQUAL "" OR entry MATCHES "^#")
      continue()
    endif()
    # Malformed lines are left to the checker, which names them with their line number.
    if(entry MATCHES "^([0-9]+)[ \t]+([A-Za-z0-9_]+)[ \t]+([^\"]+)$")
      string(STRIP "${CMAKE_MATCH_3}" file)
      string(APPEND lines "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} \"${dir}/${file}\"\n")
      # A missing picture is left to the checker as well, which runs before the resources compile.
      if(EXISTS "${dir}/${file}")
        list(APPEND files "${dir}/${file}")
      endif()
    endif()
  endforeach()
  set(${out_lines} "${lines}" PARENT_SCOPE)
  set(${out_files} "${files}" PARENT_SCOPE)
endfunction()

# korvane_skin_check(TARGET DIR): TARGET is built only after the skin folder DIR passed the check.
function(korvane_skin_check target dir)
  korvane_skin_resources("${dir}" lines files)
  string(MAKE_C_IDENTIFIER "${target}" stamp)
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${stamp}.skin-checked")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND bash "${CMAKE_SOURCE_DIR}/tools/skincheck/run-skin-check.sh" $<TARGET_FILE:skin_check> "${dir}" "${stamp}"
    DEPENDS skin_check ${files}
    COMMENT "Checking the skin in ${dir}"
    VERBATIM)
  add_custom_target(${target}_skin_check DEPENDS "${stamp}")
  add_dependencies(${target} ${target}_skin_check)
endfunction()
