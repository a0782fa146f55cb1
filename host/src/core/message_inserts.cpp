#include "core/message_inserts.hpp"

namespace murbo {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string fill_message_inserts(std::string_view text, const std::vector<std::string>& inserts) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i++];
    if (c != '%' || i == text.size()) {
      out += c;
      continue;
    }
    const char next = text[i];
    if (next == '0') break;
    if (is_digit(next)) {
      std::size_t number = 0;
      for (int digits = 0; digits < 2 && i < text.size() && is_digit(text[i]); ++digits) {
        number = number * 10 + static_cast<std::size_t>(text[i++] - '0');
      }
      // A printf-style format for the insert: "%1!s!".
      if (i < text.size() && text[i] == '!') {
        const std::size_t end = text.find('!', i + 1);
        if (end != std::string_view::npos) i = end + 1;
      }
      out += number >= 1 && number <= inserts.size() ? inserts[number - 1] : std::string("it");
      continue;
    }
    ++i;
    switch (next) {
      case 'n':
      case 'r':
      case 't':
      case 'b':
        out += ' ';
        break;
      default:  // "%%", "%.", "%!" and anything unknown: the character itself
        out += next;
        break;
    }
  }
  return out;
}

}  // namespace murbo
