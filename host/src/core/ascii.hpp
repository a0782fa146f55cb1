#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace murbo {

// ASCII case folding for the parts of text that compare without case
// (schemes, host names, header and directive names, file extensions); other
// bytes stay as they are.
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

constexpr bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// "%XY" becomes the byte XY; a "%" not followed by two hex digits stays as
// it is. The result is raw bytes, not necessarily UTF-8.
std::string percent_decode(std::string_view text);

}  // namespace murbo
