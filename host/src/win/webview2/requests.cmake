# The platform-free part of the WebView2 glue, as its own library so that the
# native build can test it too. Included from this folder's CMakeLists.txt
# and from the native test folder; defines the target once.
if(NOT TARGET murbo_webview2_requests)
  add_library(murbo_webview2_requests STATIC "${CMAKE_CURRENT_LIST_DIR}/web_requests.cpp")
  target_include_directories(murbo_webview2_requests PUBLIC "${CMAKE_CURRENT_LIST_DIR}/../..")
  target_link_libraries(murbo_webview2_requests PUBLIC murbo_bridge)
  target_compile_features(murbo_webview2_requests PUBLIC cxx_std_20)
endif()
