#pragma once

// The pixel side of the window icon: no Windows headers, so it is tested on
// every platform.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace murbo::win {

// An image of RGBA bytes, rows top to bottom.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  bool operator==(const RgbaImage&) const = default;
};

// True when at least one 4-byte pixel has a non-zero alpha (fourth) byte.
bool has_alpha(std::span<const std::uint8_t> pixels);

// Alpha from an icon's mask read as 32-bit pixels: 255 where the mask pixel's
// first byte is 0 (drawn), 0 where it is not (transparent). Both spans hold
// the same number of pixels.
void apply_mask_alpha(std::span<std::uint8_t> pixels, std::span<const std::uint8_t> mask);

// Swaps the first and third byte of every pixel: BGRA <-> RGBA.
void swap_red_blue(std::span<std::uint8_t> pixels);

// Turns an icon's colour bits (top-down, 32-bit, the system's BGRA order) into
// an RGBA image. The mask is read through `read_mask` only when no pixel has
// alpha of its own. nullopt when a buffer does not hold width x height pixels
// or the mask cannot be read.
using MaskReader = std::function<std::optional<std::vector<std::uint8_t>>()>;
std::optional<RgbaImage> icon_bits_to_rgba(int width, int height, std::vector<std::uint8_t> color,
                                           const MaskReader& read_mask);

}  // namespace murbo::win
