# Microsoft's WebView2 SDK (the NuGet package Microsoft.Web.WebView2): its
# headers and the x64 WebView2Loader.dll. Restored by name at configure time
# into the build tree, never committed:
#   - with the .NET SDK's client: `dotnet restore --locked-mode` of
#     cmake/webview2-sdk/webview2-sdk.csproj, whose lock file holds the
#     package's content hash, so a changed package fails;
#   - without dotnet: the same package and version from the NuGet registry
#     with curl, checked against the same content hash (fetch_package.py).
# MURBO_WEBVIEW2_SDK_DIR names an already unpacked package instead.
#
# Sets MURBO_WEBVIEW2_INCLUDE_DIR, MURBO_WEBVIEW2_LOADER_DLL,
# MURBO_WEBVIEW2_LICENSE and MURBO_WEBVIEW2_SDK_VERSION.
set(MURBO_WEBVIEW2_SDK_DIR "" CACHE PATH "Unpacked Microsoft.Web.WebView2 package (optional)")
set(MURBO_NUGET_PACKAGES "${PROJECT_SOURCE_DIR}/build/nuget" CACHE PATH
    "Where the NuGet packages of the build are restored")

set(murbo_webview2_sdk_project "${CMAKE_CURRENT_LIST_DIR}/webview2-sdk")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${murbo_webview2_sdk_project}/webview2-sdk.csproj"
             "${murbo_webview2_sdk_project}/packages.lock.json")

if(NOT MURBO_WEBVIEW2_SDK_DIR)
  file(READ "${murbo_webview2_sdk_project}/packages.lock.json" murbo_lock)
  string(JSON murbo_webview2_version GET "${murbo_lock}" dependencies net10.0
         Microsoft.Web.WebView2 resolved)
  set(murbo_webview2_restored
      "${MURBO_NUGET_PACKAGES}/microsoft.web.webview2/${murbo_webview2_version}")

  find_program(MURBO_DOTNET dotnet NO_CMAKE_FIND_ROOT_PATH)
  find_program(MURBO_CURL curl NO_CMAKE_FIND_ROOT_PATH)
  if(MURBO_DOTNET)
    message(STATUS "WebView2 SDK: dotnet restore (locked) of Microsoft.Web.WebView2 ${murbo_webview2_version}")
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env DOTNET_NOLOGO=1 DOTNET_CLI_TELEMETRY_OPTOUT=1
              DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
              "${MURBO_DOTNET}" restore "${murbo_webview2_sdk_project}/webview2-sdk.csproj"
              --locked-mode --packages "${MURBO_NUGET_PACKAGES}"
              "-p:BaseIntermediateOutputPath=${CMAKE_BINARY_DIR}/webview2-sdk/obj/"
      RESULT_VARIABLE murbo_restore_result
      OUTPUT_VARIABLE murbo_restore_output
      ERROR_VARIABLE murbo_restore_output)
    if(NOT murbo_restore_result EQUAL 0)
      message(FATAL_ERROR "dotnet restore of Microsoft.Web.WebView2 ${murbo_webview2_version} "
                          "failed:\n${murbo_restore_output}")
    endif()
  elseif(MURBO_CURL)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    execute_process(
      COMMAND "${Python3_EXECUTABLE}" "${murbo_webview2_sdk_project}/fetch_package.py"
              "${MURBO_NUGET_PACKAGES}"
      RESULT_VARIABLE murbo_restore_result)
    if(NOT murbo_restore_result EQUAL 0)
      message(FATAL_ERROR "Microsoft.Web.WebView2 ${murbo_webview2_version} could not be fetched "
                          "without dotnet (see above)")
    endif()
  else()
    message(FATAL_ERROR
      "The WebView2 SDK (NuGet package Microsoft.Web.WebView2 ${murbo_webview2_version}) is "
      "needed, and neither the .NET SDK's `dotnet` nor `curl` is on PATH to restore it. "
      "Install the .NET SDK (https://dotnet.microsoft.com/download) or curl "
      "(Debian: apt-get install curl), or unpack the package yourself and pass "
      "-DMURBO_WEBVIEW2_SDK_DIR=<folder>.")
  endif()
  set(murbo_webview2_sdk "${murbo_webview2_restored}")
else()
  set(murbo_webview2_sdk "${MURBO_WEBVIEW2_SDK_DIR}")
endif()

# For every folder of the build (the glue's tests and the packaging too).
set(MURBO_WEBVIEW2_INCLUDE_DIR "${murbo_webview2_sdk}/build/native/include" CACHE INTERNAL "")
set(MURBO_WEBVIEW2_LOADER_DLL "${murbo_webview2_sdk}/build/native/x64/WebView2Loader.dll"
    CACHE INTERNAL "")
set(MURBO_WEBVIEW2_LICENSE "${murbo_webview2_sdk}/LICENSE.txt" CACHE INTERNAL "")
foreach(murbo_file "${MURBO_WEBVIEW2_INCLUDE_DIR}/WebView2.h"
                   "${MURBO_WEBVIEW2_INCLUDE_DIR}/WebView2EnvironmentOptions.h"
                   "${MURBO_WEBVIEW2_LOADER_DLL}" "${MURBO_WEBVIEW2_LICENSE}")
  if(NOT EXISTS "${murbo_file}")
    message(FATAL_ERROR "The WebView2 SDK in ${murbo_webview2_sdk} has no ${murbo_file}: "
                        "MURBO_WEBVIEW2_SDK_DIR must name an unpacked Microsoft.Web.WebView2 package")
  endif()
endforeach()
# The SDK's own version, from its header (the package version's runtime).
file(STRINGS "${MURBO_WEBVIEW2_INCLUDE_DIR}/WebView2EnvironmentOptions.h" murbo_target_line
     REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION")
string(REGEX REPLACE ".*L\"([0-9.]+)\".*" "\\1" murbo_target_version "${murbo_target_line}")
set(MURBO_WEBVIEW2_SDK_VERSION "${murbo_target_version}" CACHE INTERNAL "")
message(STATUS "WebView2 SDK: ${murbo_webview2_sdk} (runtime ${MURBO_WEBVIEW2_SDK_VERSION})")
