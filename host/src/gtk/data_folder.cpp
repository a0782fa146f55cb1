#include "gtk/data_folder.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace murbo::gtk {

std::string user_data_home(const char* xdg_data_home, std::string_view home) {
  if (xdg_data_home != nullptr && g_path_is_absolute(xdg_data_home)) return xdg_data_home;
  const std::string base(home);
  GCharPtr path(g_build_filename(base.c_str(), ".local", "share", nullptr));
  return path.get();
}

std::string data_folder_path(std::string_view identifier) {
  const std::string name(identifier);
  const auto home = user_data_home(g_getenv("XDG_DATA_HOME"), g_get_home_dir());
  GCharPtr path(g_build_filename(home.c_str(), name.c_str(), nullptr));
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
}

namespace {

// The check's file: closed and removed on every path.
class CheckFile {
 public:
  explicit CheckFile(std::string name) : name_(std::move(name)) {}
  CheckFile(const CheckFile&) = delete;
  CheckFile& operator=(const CheckFile&) = delete;
  ~CheckFile() {
    if (fd_ >= 0) ::close(fd_);
    if (created_) ::unlink(name_.c_str());
  }
  bool create() {
    fd_ = g_mkstemp_full(name_.data(), O_RDWR | O_CLOEXEC, 0600);
    created_ = fd_ >= 0;
    return created_;
  }
  int fd() const { return fd_; }
  // Closing is where a network file system reports a write it could not keep.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  bool remove() {
    created_ = false;
    return ::unlink(name_.c_str()) == 0;
  }

 private:
  std::string name_;
  int fd_ = -1;
  bool created_ = false;
};

bool write_all(int fd, const std::vector<char>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

void check_data_folder_writable(const std::string& path, std::size_t bytes) {
  CheckFile file(path + "/.murbo-write-check-XXXXXX");
  const auto fail = [&path](const char* step) {
    const int error = errno;
    throw std::runtime_error("cannot write to the data folder " + path + " (" + step +
                             "): " + std::strerror(error));
  };
  if (!file.create()) fail("create a file");
  // Not zeros: a file system that stores runs of zeros sparsely might need no room for them.
  std::vector<char> data(bytes);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + 7);
  if (!write_all(file.fd(), data)) fail("write");
  if (::fsync(file.fd()) != 0) fail("flush to the disk");
  if (!file.close()) fail("close");
  if (!file.remove()) fail("remove the checked file");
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
