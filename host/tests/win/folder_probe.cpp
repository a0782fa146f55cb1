// Prints the web view's data folder as the host names it (UTF-8).
#include <cstdio>
#include <exception>

#include "identity_values.h"
#include "win/data_folder.hpp"
#include "win/win_error.hpp"

int main() {
  try {
    const std::string folder =
        murbo::win::wide_to_utf8(murbo::win::webview_data_folder(MURBO_IDENTIFIER));
    std::printf("folder %s\n", folder.c_str());
    return 0;
  } catch (const std::exception& error) {
    std::printf("error %s\n", error.what());
    return 1;
  }
}
