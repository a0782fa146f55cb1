#include "win/win_error.hpp"

#include <cstdio>

#include "core/message_inserts.hpp"
#include "win/win_handles.hpp"

namespace murbo::win {

namespace {

// The system's text for `code`, its inserts filled from `inserts`: read
// with the inserts ignored (the text is the system's, not ours to trust with
// arguments), then filled in here.
std::string system_message(DWORD code, const std::vector<std::string>& inserts) {
  wchar_t* raw = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  const LocalText buffer(raw);
  std::wstring text = length && buffer ? std::wstring(buffer.get(), length) : std::wstring();
  // The system's texts end in ".\r\n"; the message is one line.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  return fill_message_inserts(wide_to_utf8(text), inserts);
}

std::string with_code(std::string_view what, const std::string& message, unsigned long code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", code);
  std::string result(what);
  result += " failed: ";
  result += message.empty() ? std::string("unknown error") : message;
  result += " (";
  result += hex;
  result += ")";
  return result;
}

}  // namespace

std::string describe_win32_error(std::string_view what, DWORD code,
                                 const std::vector<std::string>& inserts) {
  return with_code(what, system_message(code, inserts), code);
}

std::string describe_hresult(std::string_view what, HRESULT result) {
  return with_code(what, system_message(static_cast<DWORD>(result), {}),
                   static_cast<unsigned long>(result));
}

}  // namespace murbo::win
