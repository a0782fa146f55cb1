#include "core/write_check.hpp"

namespace murbo {

std::vector<char> write_check_pattern(std::size_t size) {
  std::vector<char> bytes(size);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + 7);
  return bytes;
}

}  // namespace murbo
