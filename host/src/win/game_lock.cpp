#include "win/game_lock.hpp"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace murbo::win {
namespace {

std::wstring in_folder(const std::wstring& folder, const std::wstring& name) {
  std::wstring path = folder;
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  return path + name;
}

bool folder_is_empty(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(in_folder(folder, L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  bool empty = true;
  do {
    if (std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0) {
      empty = false;
    }
  } while (empty && ::FindNextFileW(search, &found));
  ::FindClose(search);
  return empty;
}

// What the name is, as the entry itself says: a link's own attributes, never
// its target's.
LockFileKind kind_of(const std::wstring& name) {
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? LockFileKind::missing : LockFileKind::other;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return LockFileKind::link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return folder_is_empty(name) ? LockFileKind::empty_folder : LockFileKind::folder;
  }
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return LockFileKind::other;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return LockFileKind::foreign_file;
  return LockFileKind::own_file;
}

// The open file is a plain file, not a link or a folder that appeared since the look.
bool plain_file(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(file, &info) &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// Renames the open file (opened with DELETE access) onto `target`, replacing
// whatever entry is there, never what a link points to.
bool rename_onto(HANDLE file, const std::wstring& target) {
  const std::size_t bytes = sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t);
  std::vector<std::byte> buffer(bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, target.c_str(), target.size() * sizeof(wchar_t));
  return ::SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(bytes)) != 0;
}

void delete_on_close(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace

GameLock::GameLock(std::wstring folder)
    : folder_(std::move(folder)), name_(in_folder(folder_, game_lock_name)) {}

LockTry GameLock::try_take() {
  if (held()) return LockTry::taken;
  const LockFileKind kind = kind_of(name_);
  switch (lock_file_action(kind)) {
    case LockFileAction::use:
      break;
    case LockFileAction::replace:
      // A read-only mark keeps a file from being replaced as well as written.
      if (kind == LockFileKind::foreign_file) {
        ::SetFileAttributesW(name_.c_str(), FILE_ATTRIBUTE_NORMAL);
      }
      return replace_file();
    case LockFileAction::remove_then_replace:
      if (!::RemoveDirectoryW(name_.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
        return LockTry::refused;
      }
      return replace_file();
    case LockFileAction::refuse:
      return LockTry::refused;
  }
  // No sharing: any other open of the file fails while this handle lives.
  HANDLE file = ::CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    switch (::GetLastError()) {
      case ERROR_SHARING_VIOLATION:
        return LockTry::busy;
      case ERROR_ACCESS_DENIED:
        // Not this user's to open (its access list), or made a folder since the look.
        return replace_file();
      default:
        return LockTry::refused;
    }
  }
  UniqueKernelObject opened(file);
  if (!plain_file(opened.get())) {
    opened.reset();
    return replace_file();
  }
  file_ = std::move(opened);
  return LockTry::taken;
}

LockTry GameLock::replace_file() {
  // A new file, held with no sharing before it has the name: whoever opens
  // the name from then on finds it held.
  const std::wstring temporary =
      in_folder(folder_, L".game.lock-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                             std::to_wstring(::GetTickCount64()));
  HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LockTry::refused;
  UniqueKernelObject made(file);
  if (!rename_onto(made.get(), name_)) {
    delete_on_close(made.get());
    return LockTry::refused;
  }
  file_ = std::move(made);
  return LockTry::taken;
}

bool wait_for_game_lock(GameLock& lock) {
  const ULONGLONG start = ::GetTickCount64();
  return wait_for_lock([&lock] { return lock.try_take(); },
                       [] {
                         ::Sleep(static_cast<DWORD>(lock_retry_interval.count()));
                         return true;
                       },
                       [start] { return std::chrono::milliseconds(::GetTickCount64() - start); });
}

}  // namespace murbo::win
