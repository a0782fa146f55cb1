#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace murbo::bridge {

// The secret every bridge request must carry. Made once per run from bytes
// that the platform layer draws from the OS's cryptographic source before any
// web view exists. It is only ever written into the injected script: never
// logged, never stored. There is deliberately no stream operator.
class BridgeToken {
 public:
  static constexpr std::size_t byte_count = 16;
  static constexpr std::size_t text_length = 20;  // Z85 of 16 bytes

  explicit BridgeToken(const std::array<std::uint8_t, byte_count>& random_bytes);
  ~BridgeToken();
  BridgeToken(const BridgeToken&) = default;
  BridgeToken& operator=(const BridgeToken&) = default;
  // A move hands the secret over and leaves the source empty: no extra copy.
  BridgeToken(BridgeToken&&) noexcept = default;
  BridgeToken& operator=(BridgeToken&&) noexcept = default;

  // The 20-character Z85 text.
  const std::string& text() const { return text_; }

  // Compares in time independent of where the texts differ.
  bool matches(std::string_view candidate) const;

 private:
  std::string text_;
};

}  // namespace murbo::bridge
