#include "win/data_folder.hpp"

#include <windows.h>
// after windows.h, which they need
#include <knownfolders.h>
#include <shlobj.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "core/startup_refusal.hpp"
#include "core/webview2_data_folder.hpp"
#include "win/co_task_string.hpp"
#include "win/program_path.hpp"
#include "win/win_error.hpp"
#include "win/win_handles.hpp"

namespace murbo::win {

std::wstring webview_data_folder(std::string_view identifier) {
  CoTaskString path;  // freed on every path, also on failure
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, path.put());
  if (FAILED(result) || !path.get()) {
    throw std::runtime_error(describe_hresult("SHGetKnownFolderPath(LocalAppData)", result));
  }
  std::wstring folder(path.get());
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  folder += utf8_to_wide(identifier);
  return folder;
}

namespace {

constexpr const wchar_t* policy_key =
    L"Software\\Policies\\Microsoft\\Edge\\WebView2\\UserDataFolder";

std::optional<std::wstring> environment_value(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size <= 1) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  if (length == 0 || length >= size) return std::nullopt;
  value.resize(length);
  return value;
}

// A string value of the policy key, its environment strings expanded (as
// RegGetValue does for REG_EXPAND_SZ); nullopt when absent or unreadable,
// empty when present without text.
std::optional<std::wstring> policy_value(HKEY hive, const std::wstring& name) {
  DWORD bytes = 0;
  const DWORD types = RRF_RT_REG_SZ;  // REG_EXPAND_SZ too, expanded
  for (int attempt = 0; attempt < 4; ++attempt) {
    LSTATUS status =
        ::RegGetValueW(hive, policy_key, name.c_str(), types, nullptr, nullptr, &bytes);
    if (status != ERROR_SUCCESS) return std::nullopt;
    // Present but empty: for the loader that is a value too.
    if (bytes < sizeof(wchar_t)) return std::wstring();
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    status = ::RegGetValueW(hive, policy_key, name.c_str(), types, nullptr, value.data(), &bytes);
    if (status == ERROR_MORE_DATA) continue;  // changed between the calls
    if (status != ERROR_SUCCESS) return std::nullopt;
    value.resize(bytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return value;
  }
  return std::nullopt;
}

// Whether this process's token has high (or system) integrity. A token
// that cannot be read counts as not: the user's overrides are then followed.
bool high_integrity() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  const UniqueKernelObject token(raw);
  DWORD bytes = 0;
  ::GetTokenInformation(raw, TokenIntegrityLevel, nullptr, 0, &bytes);
  if (bytes == 0) return false;
  std::vector<unsigned char> buffer(bytes);
  if (!::GetTokenInformation(raw, TokenIntegrityLevel, buffer.data(), bytes, &bytes)) return false;
  const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
  const UCHAR count = *::GetSidSubAuthorityCount(label->Label.Sid);
  if (count == 0) return false;
  return *::GetSidSubAuthority(label->Label.Sid, count - 1u) >= SECURITY_MANDATORY_HIGH_RID;
}

}  // namespace

std::wstring effective_data_folder(const std::wstring& named) {
  const std::wstring path = program_path();
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::wstring program =
      slash == std::wstring::npos ? path : path.substr(slash + 1);  // "murbo-bingo.exe"
  WebView2DataFolderSources sources;
  if (!program.empty()) {
    sources.machine_policy_for_program = policy_value(HKEY_LOCAL_MACHINE, program);
    sources.user_policy_for_program = policy_value(HKEY_CURRENT_USER, program);
  }
  sources.machine_policy_for_all = policy_value(HKEY_LOCAL_MACHINE, L"*");
  sources.user_policy_for_all = policy_value(HKEY_CURRENT_USER, L"*");
  sources.environment = environment_value(L"WEBVIEW2_USER_DATA_FOLDER");
  sources.named = named;
  if (slash != std::wstring::npos) sources.program_folder = path.substr(0, slash);
  sources.program_name = program;
  sources.high_integrity = high_integrity();
  return choose_webview2_data_folder(sources);
}

namespace {

// The check's file, in Win32 terms.
struct Win32Files {
  using Name = std::wstring;
  using Handle = HANDLE;
  static HANDLE none() { return INVALID_HANDLE_VALUE; }
  static HANDLE create(const std::wstring& name) {
    // Write-through, so a disk that cannot take the bytes says so now.
    return ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_WRITE_THROUGH, nullptr);
  }
  static bool close(HANDLE handle) { return ::CloseHandle(handle) != FALSE; }
  static bool remove(const std::wstring& name) { return ::DeleteFileW(name.c_str()) != FALSE; }
};

[[noreturn]] void fail(const std::wstring& folder, const char* step, DWORD code) {
  throw StartupRefusal(
      StartupCheck::data_folder_unwritable,
      describe_win32_error(
          "cannot write to the data folder " + wide_to_utf8(folder) + " (" + step + ")", code));
}

}  // namespace

void check_data_folder_writable(const std::wstring& folder, std::size_t bytes) {
  const int made = ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS) {
    fail(folder, "create the folder", static_cast<DWORD>(made));
  }
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) fail(folder, "find the folder", ::GetLastError());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    fail(folder, "not a folder", ERROR_DIRECTORY);
  }

  std::wstring name = folder;
  if (!name.empty() && name.back() != L'\\' && name.back() != L'/') name += L'\\';
  name += L".murbo-write-check-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
          std::to_wstring(::GetTickCount64());
  CheckFile<Win32Files> file(name);
  if (!file.create()) fail(folder, "create a file", ::GetLastError());
  const std::vector<char> data = write_check_pattern(bytes);
  std::size_t done = 0;
  while (done < data.size()) {
    DWORD wrote = 0;
    const auto chunk = static_cast<DWORD>(data.size() - done);
    if (!::WriteFile(file.handle(), data.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
      fail(folder, "write", ::GetLastError());
    }
    done += wrote;
  }
  if (!::FlushFileBuffers(file.handle())) fail(folder, "flush to the disk", ::GetLastError());
  if (!file.close()) fail(folder, "close", ::GetLastError());
  if (!file.remove()) fail(folder, "remove the checked file", ::GetLastError());
}

}  // namespace murbo::win
