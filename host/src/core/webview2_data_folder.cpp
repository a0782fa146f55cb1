#include "core/webview2_data_folder.hpp"

namespace murbo {

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

std::wstring in_program_folder(const WebView2DataFolderSources& sources, const std::wstring& name) {
  if (is_absolute_windows_path(name) || sources.program_folder.empty()) return name;
  std::wstring joined = sources.program_folder;
  if (!is_separator(joined.back())) joined += L'\\';
  joined += name;
  return joined;
}

}  // namespace

bool is_absolute_windows_path(const std::wstring& path) {
  if (path.size() >= 3 && is_drive_letter(path[0]) && path[1] == L':' && is_separator(path[2])) {
    return true;
  }
  return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
}

std::wstring choose_webview2_data_folder(const WebView2DataFolderSources& sources) {
  const bool user = !sources.high_integrity;
  // 1. The loader's own replacements of the named folder.
  for (const auto* value :
       {&sources.machine_policy_for_program, user ? &sources.user_policy_for_program : nullptr}) {
    if (value == nullptr || !value->has_value()) continue;
    // Empty: the loader names no folder, and the runtime takes its default.
    if ((*value)->empty()) return in_program_folder(sources, sources.program_name + L".WebView2");
    return in_program_folder(sources, **value);
  }
  if (user && sources.environment && !sources.environment->empty()) {
    return in_program_folder(sources, *sources.environment);
  }
  // 2. What the host names itself.
  for (const auto* value :
       {&sources.machine_policy_for_all, user ? &sources.user_policy_for_all : nullptr}) {
    if (value != nullptr && value->has_value() && !(*value)->empty()) {
      return in_program_folder(sources, **value);
    }
  }
  return sources.named;
}

}  // namespace murbo
