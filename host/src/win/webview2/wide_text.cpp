#include "win/webview2/wide_text.hpp"

#include <objbase.h>
#include <windows.h>

#include <cstring>

namespace murbo::win {

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

CoTaskString::~CoTaskString() { CoTaskMemFree(text_); }

CoTaskString& CoTaskString::operator=(CoTaskString&& other) noexcept {
  if (this != &other) {
    CoTaskMemFree(text_);
    text_ = std::exchange(other.text_, nullptr);
  }
  return *this;
}

LPWSTR* CoTaskString::put() {
  CoTaskMemFree(std::exchange(text_, nullptr));
  return &text_;
}

LPWSTR co_task_copy(std::wstring_view text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
  copy[text.size()] = L'\0';
  return copy;
}

}  // namespace murbo::win
