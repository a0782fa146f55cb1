# The platform-free part of the WebView2 glue (web_address.cpp), as its own
# library so that the native build can test it too. Included from this
# folder's CMakeLists.txt and from the native test folder; defines the target
# once.
if(NOT TARGET murbo_webview2_web_address)
  murbo_layer_root(murbo_win_root win)
  add_library(murbo_webview2_web_address STATIC "${CMAKE_CURRENT_LIST_DIR}/web_address.cpp")
  target_include_directories(murbo_webview2_web_address PRIVATE "${murbo_win_root}")
  target_link_libraries(murbo_webview2_web_address PUBLIC murbo_bridge murbo_core)
  target_compile_features(murbo_webview2_web_address PUBLIC cxx_std_20)
endif()
