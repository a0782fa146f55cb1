#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

#include "win/text.hpp"

namespace murbo::win {

// A string that the system or the WebView2 runtime allocated with
// CoTaskMemAlloc and handed to us through an out-parameter; freed once.
class CoTaskString {
 public:
  CoTaskString() = default;
  ~CoTaskString();
  CoTaskString(const CoTaskString&) = delete;
  CoTaskString& operator=(const CoTaskString&) = delete;
  CoTaskString(CoTaskString&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
  CoTaskString& operator=(CoTaskString&& other) noexcept;

  LPWSTR* put();
  const wchar_t* get() const { return text_; }
  bool empty() const { return text_ == nullptr || *text_ == L'\0'; }
  std::string utf8() const { return text_ ? wide_to_utf8(text_) : std::string(); }

 private:
  LPWSTR text_ = nullptr;
};

// A CoTaskMemAlloc copy of `text` for returning through an LPWSTR*
// out-parameter of an interface we implement; nullptr when out of memory.
LPWSTR co_task_copy(std::wstring_view text);

}  // namespace murbo::win
