# Who the program says it is, written once: the top CMakeLists.txt includes
# this before project(), and scripts/lib.sh (load_identity) runs it in script mode
#   cmake -DMURBO_IDENTITY_DIR=<folder> -P cmake/Identity.cmake
# to get the same values without configuring a build. Everything else (the
# program's identity, the Windows resources, the packages and their checks)
# reads what murbo_write_identity() generates from these.
#
# The identifier names the folder of the saved game: it must never change
# from one release to the next.
set(MURBO_PRODUCT_NAME "MURBO BINGO")
set(MURBO_VERSION "1.0.0")
set(MURBO_IDENTIFIER "com.murbo.bingo")
set(MURBO_PACKAGE_NAME "murbo-bingo")
set(MURBO_DESCRIPTION "MURBO BINGO Windows app")
set(MURBO_PUBLISHER "murbo")

# Writes into `dir`: identity_values.h (C++ and the resource compiler), identity.env
# (shell: source it) and identity.json (the Python and Node checks).
function(murbo_write_identity dir)
  if(NOT MURBO_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "MURBO_VERSION must be MAJOR.MINOR.PATCH, not \"${MURBO_VERSION}\"")
  endif()
  set(MURBO_VERSION_MAJOR "${CMAKE_MATCH_1}")
  set(MURBO_VERSION_MINOR "${CMAKE_MATCH_2}")
  set(MURBO_VERSION_PATCH "${CMAKE_MATCH_3}")
  foreach(name PRODUCT_NAME VERSION IDENTIFIER PACKAGE_NAME DESCRIPTION PUBLISHER)
    # The values go into C, shell and JSON string literals unescaped.
    if(MURBO_${name} MATCHES "[\"'\\\\$`]")
      message(FATAL_ERROR "MURBO_${name} may not contain quotes, backslashes, $ or `")
    endif()
  endforeach()
  set(templates "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/identity")
  foreach(file identity_values.h identity.env identity.json)
    configure_file("${templates}/${file}.in" "${dir}/${file}" @ONLY NEWLINE_STYLE UNIX)
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT MURBO_IDENTITY_DIR)
    message(FATAL_ERROR "usage: cmake -DMURBO_IDENTITY_DIR=<folder> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  murbo_write_identity("${MURBO_IDENTITY_DIR}")
endif()
