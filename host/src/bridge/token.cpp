#include "bridge/token.hpp"

#include "bridge/z85.hpp"

namespace murbo::bridge {

BridgeToken::BridgeToken(const std::array<std::uint8_t, byte_count>& random_bytes)
    : text_(z85_encode(random_bytes)) {}

BridgeToken::~BridgeToken() {
  // Leave no copy of the secret behind in freed memory.
  volatile char* p = text_.data();
  for (std::size_t i = 0; i < text_.size(); ++i) p[i] = 0;
}

bool BridgeToken::matches(std::string_view candidate) const {
  // The length is public (always 20); only the content is secret.
  if (candidate.size() != text_.size()) return false;
  unsigned difference = 0;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    difference |= static_cast<unsigned char>(text_[i]) ^ static_cast<unsigned char>(candidate[i]);
  }
  return difference == 0;
}

}  // namespace murbo::bridge
