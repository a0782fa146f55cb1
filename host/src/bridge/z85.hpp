#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace murbo::bridge {

// Z85 (ZeroMQ RFC 32): every 4 bytes, read big-endian, become 5 characters,
// most significant first. Throws std::invalid_argument when the length is
// not a multiple of 4.
std::string z85_encode(std::span<const std::uint8_t> bytes);

// nullopt when the length is not a multiple of 5, a character is outside the
// alphabet, or a group exceeds 32 bits.
std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text);

}  // namespace murbo::bridge
