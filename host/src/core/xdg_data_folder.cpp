#include "core/xdg_data_folder.hpp"

namespace murbo {
namespace {

bool is_absolute(std::optional<std::string_view> path) {
  return path && !path->empty() && path->front() == '/';
}

std::string join(std::string_view base, std::string_view name) {
  std::string path(base);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string shown(std::optional<std::string_view> value) {
  if (!value) return "unset";
  if (value->empty()) return "empty";
  std::string quoted(1, '"');
  quoted.append(*value).push_back('"');
  return quoted;
}

}  // namespace

DataFolderChoice choose_xdg_data_folder(const XdgDataFolderSources& sources,
                                        std::string_view identifier) {
  std::string data_home;
  if (is_absolute(sources.xdg_data_home)) {
    data_home = std::string(*sources.xdg_data_home);
  } else {
    std::optional<std::string_view> home;
    if (is_absolute(sources.home)) {
      home = sources.home;
    } else if (is_absolute(sources.account_home)) {
      home = sources.account_home;
    } else {
      return {{},
              "no home folder for the data folder: HOME is " + shown(sources.home) +
                  ", the user database gives " + shown(sources.account_home) +
                  " and XDG_DATA_HOME is " + shown(sources.xdg_data_home) +
                  " (none of them an absolute path)",
              StartupCheck::no_home_folder};
    }
    data_home = join(join(*home, ".local"), "share");
  }
  auto folder = join(data_home, identifier);
  if (folder.size() > max_data_folder_bytes) {
    return {{},
            "the data folder " + folder + " is too long for the web view's storage (" +
                std::to_string(folder.size()) + " bytes; at most " +
                std::to_string(max_data_folder_bytes) + ")",
            StartupCheck::data_folder_too_long};
  }
  return {std::move(folder), {}, {}};
}

}  // namespace murbo
