#include "gtk/data_folder.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/data_folder_rules.hpp"
#include "core/startup_refusal.hpp"

namespace murbo::gtk {
namespace {

std::optional<std::string_view> environment(const char* name) {
  const char* value = g_getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

std::optional<std::string> account_home_folder() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 16384;
  std::vector<char> buffer(static_cast<std::size_t>(size));
  passwd entry{};
  passwd* found = nullptr;
  int error = 0;
  while ((error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (error != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
  return std::string(found->pw_dir);
}

std::string data_folder_path(std::string_view identifier) {
  const auto account_home = account_home_folder();
  DataFolderSources sources{environment("XDG_DATA_HOME"), environment("HOME"), std::nullopt};
  if (account_home) sources.account_home = *account_home;
  auto choice = choose_data_folder(sources, identifier);
  if (choice.path.empty()) throw StartupRefusal(choice.refused_by, choice.refusal);
  return std::move(choice.path);
}

void ensure_data_folder(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    const int error = errno;
    throw StartupRefusal(StartupCheck::data_folder_unwritable,
                         "cannot create the data folder " + path + ": " + std::strerror(error));
  }
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    throw StartupRefusal(StartupCheck::data_folder_unwritable,
                         "the data folder " + path + " is not a folder");
  }
  // The saved game is the user's own: a folder made earlier, by hand or
  // under a loose umask, is closed to everyone else. The user's own bits stay.
  if ((status.st_mode & 077) != 0 && ::chmod(path.c_str(), status.st_mode & 0700) != 0) {
    const int error = errno;
    throw StartupRefusal(
        StartupCheck::data_folder_not_private,
        "cannot make the data folder " + path + " private to its user: " + std::strerror(error));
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
    throw StartupRefusal(
        StartupCheck::data_folder_unwritable,
        "cannot write to the data folder " + path + " (" + step + "): " + std::strerror(error));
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
