# The platform-free part of the WebView2 glue (asset_scheme.cpp), as its own
# library so that the native build can test it too. Included from this
# folder's CMakeLists.txt and from the native test folder; defines the target
# once.
if(NOT TARGET murbo_webview2_asset_scheme)
  murbo_layer_root(murbo_win_root win)
  add_library(murbo_webview2_asset_scheme STATIC "${CMAKE_CURRENT_LIST_DIR}/asset_scheme.cpp")
  target_include_directories(murbo_webview2_asset_scheme PRIVATE "${murbo_win_root}")
  target_link_libraries(murbo_webview2_asset_scheme PUBLIC murbo_bridge PRIVATE murbo_core)
  target_compile_features(murbo_webview2_asset_scheme PUBLIC cxx_std_20)
endif()
