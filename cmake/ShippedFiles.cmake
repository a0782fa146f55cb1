# The files that ship beside the program, written from their templates with
# the identity (cmake/Identity.cmake) at configure time into
# build/<tree>/packaging/:
#   <identifier>.desktop, <identifier>.metainfo.xml, <package>.6 and changelog
#     for the Linux package (scripts/package-linux.sh),
#   README.txt and LICENSE.txt (the licence with the notices of what is
#     compiled in or shipped beside) for the Windows archive and installer
#     (UTF-8 with LF here; the Windows build writes them for Notepad),
#   release.env, the release's date, home page and maintainer for the package
#     scripts (shell: source it).
# The release date is the commit's (SOURCE_DATE_EPOCH when it is set, as the
# package scripts set it), so the manual page and the changelog carry the
# same day and a rebuild the same bytes. MURBO_HOMEPAGE and MURBO_MAINTAINER
# in the environment replace the defaults, which follow the identifier's
# domain (the identifier a.b.c gives b.a).
function(murbo_write_shipped_files dir)
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(epoch STREQUAL "")
    execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    string(TIMESTAMP epoch "%s" UTC)
  endif()
  # string(TIMESTAMP) reads the time from SOURCE_DATE_EPOCH.
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  string(TIMESTAMP MURBO_RELEASE_DATE "%Y-%m-%d" UTC)
  string(TIMESTAMP day "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  set(MURBO_RELEASE_EPOCH "${epoch}")
  set(MURBO_RELEASE_CHANGELOG_DATE "${day}")

  string(REPLACE "." ";" parts "${MURBO_IDENTIFIER}")
  list(GET parts 1 domain)
  list(GET parts 0 top)
  set(domain "${domain}.${top}")
  set(MURBO_HOMEPAGE "$ENV{MURBO_HOMEPAGE}")
  if(MURBO_HOMEPAGE STREQUAL "")
    set(MURBO_HOMEPAGE "https://${domain}/bingo")
  endif()
  set(MURBO_MAINTAINER "$ENV{MURBO_MAINTAINER}")
  if(MURBO_MAINTAINER STREQUAL "")
    set(MURBO_MAINTAINER "${MURBO_PUBLISHER} <bingo@${domain}>")
  endif()
  foreach(value MURBO_HOMEPAGE MURBO_MAINTAINER)
    # They go into shell string literals unescaped.
    if(${value} MATCHES "['\\\\$`]")
      message(FATAL_ERROR "${value} may not contain quotes, backslashes, $ or `")
    endif()
  endforeach()
  string(TOUPPER "${MURBO_PACKAGE_NAME}" MURBO_MAN_TITLE)

  set(linux "${PROJECT_SOURCE_DIR}/packaging/linux")
  configure_file("${linux}/desktop-entry.desktop.in" "${dir}/${MURBO_IDENTIFIER}.desktop" @ONLY)
  configure_file("${linux}/metainfo.xml.in" "${dir}/${MURBO_IDENTIFIER}.metainfo.xml" @ONLY)
  configure_file("${linux}/manual.6.in" "${dir}/${MURBO_PACKAGE_NAME}.6" @ONLY)
  configure_file("${linux}/changelog.in" "${dir}/changelog" @ONLY)
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in" "${dir}/README.txt" @ONLY)
  file(READ "${PROJECT_SOURCE_DIR}/LICENSE" MURBO_LICENSE_TEXT)
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/LICENSE.txt.in" "${dir}/LICENSE.txt" @ONLY)
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/identity/release.env.in" "${dir}/release.env"
                 @ONLY NEWLINE_STYLE UNIX)
endfunction()
