#include "core/webview2_data_folder.hpp"

#include <iterator>

namespace murbo {

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

bool is_absolute_windows_path(const std::wstring& path) {
  if (path.size() >= 3 && is_drive_letter(path[0]) && path[1] == L':' && is_separator(path[2])) {
    return true;
  }
  return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
}

std::wstring choose_webview2_data_folder(const WebView2DataFolderSources& sources) {
  const std::optional<std::wstring>* const order[] = {
      &sources.machine_policy_for_program,
      &sources.machine_policy_for_all,
      &sources.user_policy_for_program,
      &sources.user_policy_for_all,
      &sources.environment,
  };
  const std::size_t honoured = sources.high_integrity ? 2 : std::size(order);
  for (std::size_t i = 0; i < honoured; ++i) {
    const auto* candidate = order[i];
    if (!candidate->has_value() || (*candidate)->empty()) continue;
    const std::wstring& value = **candidate;
    if (is_absolute_windows_path(value) || sources.program_folder.empty()) return value;
    std::wstring joined = sources.program_folder;
    if (!is_separator(joined.back())) joined += L'\\';
    joined += value;
    return joined;
  }
  return sources.named;
}

}  // namespace murbo
