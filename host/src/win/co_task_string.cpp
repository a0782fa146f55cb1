#include "win/co_task_string.hpp"

#include <objbase.h>
#include <windows.h>

#include <cstring>

namespace murbo::win {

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
