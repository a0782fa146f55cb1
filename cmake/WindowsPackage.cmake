# What ships on Windows: murbo-bingo.exe with Microsoft's x64
# WebView2Loader.dll, the SDK package's licence, the program's LICENSE.txt and
# a short README.txt (what the program needs, where it saves, how to remove
# it) beside it in bin/, and the same five files in the portable archive
# murbo-bingo-<version>-windows-x64.zip in the build folder.
# Included from the folder that defines the murbo-bingo target.
set(murbo_bin "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
set(murbo_loader "${murbo_bin}/WebView2Loader.dll")
set(murbo_loader_license "${murbo_bin}/WebView2-LICENSE.txt")
add_custom_command(
  OUTPUT "${murbo_loader}" "${murbo_loader_license}"
  COMMAND "${CMAKE_COMMAND}" -E copy "${MURBO_WEBVIEW2_LOADER_DLL}" "${murbo_loader}"
  COMMAND "${CMAKE_COMMAND}" -E copy "${MURBO_WEBVIEW2_LICENSE}" "${murbo_loader_license}"
  DEPENDS "${MURBO_WEBVIEW2_LOADER_DLL}" "${MURBO_WEBVIEW2_LICENSE}"
  COMMENT "Placing WebView2Loader.dll and its licence beside the program"
  VERBATIM
)

set(murbo_readme "${murbo_bin}/README.txt")
add_custom_command(
  OUTPUT "${murbo_readme}"
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/cmake/windows_package.py" --notepad
          "${MURBO_SHIPPED_DIR}/README.txt" "${murbo_readme}"
  DEPENDS "${MURBO_SHIPPED_DIR}/README.txt"
          "${PROJECT_SOURCE_DIR}/cmake/windows_package.py"
  COMMENT "Writing README.txt beside the program"
  VERBATIM
)

set(murbo_license "${murbo_bin}/LICENSE.txt")
add_custom_command(
  OUTPUT "${murbo_license}"
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/cmake/windows_package.py" --notepad
          "${MURBO_SHIPPED_DIR}/LICENSE.txt" "${murbo_license}"
  DEPENDS "${MURBO_SHIPPED_DIR}/LICENSE.txt" "${PROJECT_SOURCE_DIR}/cmake/windows_package.py"
  COMMENT "Writing LICENSE.txt beside the program"
  VERBATIM
)

set(murbo_package_name "${MURBO_PACKAGE_NAME}-${MURBO_VERSION}-windows-x64")
set(murbo_package "${CMAKE_BINARY_DIR}/${murbo_package_name}.zip")
add_custom_command(
  OUTPUT "${murbo_package}"
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/cmake/windows_package.py" "${murbo_package}"
          "${murbo_package_name}" "$<TARGET_FILE:murbo-bingo>" "${murbo_loader}"
          "${murbo_loader_license}" "${murbo_license}" "${murbo_readme}"
  DEPENDS murbo-bingo "$<TARGET_FILE:murbo-bingo>" "${murbo_loader}" "${murbo_loader_license}"
          "${murbo_license}" "${murbo_readme}"
          "${PROJECT_SOURCE_DIR}/cmake/windows_package.py"
  COMMENT "Writing ${murbo_package_name}.zip"
  VERBATIM
)
add_custom_target(murbo-bingo-package ALL DEPENDS "${murbo_package}")
