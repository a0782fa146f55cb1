# Include roots that make the host's layering a matter of the build.
#
# Every header is included by its path below host/src ("core/csp.hpp",
# "gtk/web_view.hpp"), so a library with host/src on its include path could
# reach every layer. Instead each layer gets a root of its own in the build
# tree that holds its folder alone: a link to the folder, or, where links
# cannot be made, copies of its headers (refreshed at every configure, which
# a changed header triggers). A library sees only the roots of what it links,
# so the core cannot include the bridge or a platform, the bridge no
# platform, and neither platform the other: such an include does not compile.

set(MURBO_SOURCE_ROOT "${PROJECT_SOURCE_DIR}/host/src")

# Sets `out` to the root holding `item` (a folder or a file of host/src).
function(murbo_layer_root out item)
  set(root "${PROJECT_BINARY_DIR}/layers/${item}")
  string(REPLACE "." "_" root "${root}")
  set(source "${MURBO_SOURCE_ROOT}/${item}")
  set(entry "${root}/${item}")
  if(NOT IS_SYMLINK "${entry}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${source}" "${entry}" RESULT failed SYMBOLIC)
    if(failed)
      if(IS_DIRECTORY "${source}")
        file(GLOB_RECURSE headers RELATIVE "${source}" "${source}/*.hpp" "${source}/*.h")
        foreach(header IN LISTS headers)
          configure_file("${source}/${header}" "${entry}/${header}" COPYONLY)
        endforeach()
      else()
        configure_file("${source}" "${entry}" COPYONLY)
      endif()
    endif()
  endif()
  set(${out} "${root}" PARENT_SCOPE)
endfunction()
