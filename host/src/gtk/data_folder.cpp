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

#include "core/startup_refusal.hpp"
#include "core/xdg_data_folder.hpp"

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
  XdgDataFolderSources sources{environment("XDG_DATA_HOME"), environment("HOME"), std::nullopt};
  if (account_home) sources.account_home = *account_home;
  auto choice = choose_xdg_data_folder(sources, identifier);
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

// The check's file, in POSIX terms.
struct PosixFiles {
  using Name = std::string;
  using Handle = int;
  static int none() { return -1; }
  static int create(std::string& name) {
    return g_mkstemp_full(name.data(), O_RDWR | O_CLOEXEC, 0600);
  }
  static bool close(int fd) { return ::close(fd) == 0; }
  static bool remove(const std::string& name) { return ::unlink(name.c_str()) == 0; }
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
  CheckFile<PosixFiles> file(path + "/.murbo-write-check-XXXXXX");
  const auto fail = [&path](const char* step) {
    const int error = errno;
    throw StartupRefusal(
        StartupCheck::data_folder_unwritable,
        "cannot write to the data folder " + path + " (" + step + "): " + std::strerror(error));
  };
  if (!file.create()) fail("create a file");
  if (!write_all(file.handle(), write_check_pattern(bytes))) fail("write");
  if (::fsync(file.handle()) != 0) fail("flush to the disk");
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
