#include "gtk/data_folder.hpp"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace murbo::gtk {

std::string data_folder_path(std::string_view identifier) {
  const std::string name(identifier);
  GCharPtr path(g_build_filename(g_get_user_data_dir(), name.c_str(), nullptr));
  return path.get();
}

void ensure_data_folder(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    const int error = errno;
    throw std::runtime_error("cannot create the data folder " + path + ": " + std::strerror(error));
  }
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    throw std::runtime_error("the data folder " + path + " is not a folder");
  }
  if (g_access(path.c_str(), W_OK | X_OK) != 0) {
    const int error = errno;
    throw std::runtime_error("cannot write to the data folder " + path + ": " +
                             std::strerror(error));
  }
}

GObjectPtr<WebKitWebContext> create_web_context(const std::string& folder) {
  // Data and caches share the one folder, so nothing is stored outside it.
  auto manager = adopt(webkit_website_data_manager_new(
      "base-data-directory", folder.c_str(), "base-cache-directory", folder.c_str(), nullptr));
  auto context = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  // One page, one window: a single cache model for a document viewer keeps memory low.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

}  // namespace murbo::gtk
