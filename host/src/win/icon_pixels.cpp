/*
 * Converts raw icon bytes to RGBA without calling the system: it checks the sizes, fills in alpha
 * from the mask if the colours have none, then swaps red and blue.
 */
#include "win/icon_pixels.hpp"

#include <algorithm>
#include <utility>

namespace murbo::win {

bool has_alpha(std::span<const std::uint8_t> pixels) {
  for (std::size_t i = 3; i < pixels.size(); i += 4) {
    if (pixels[i] != 0) return true;
  }
  return false;
}

void apply_mask_alpha(std::span<std::uint8_t> pixels, std::span<const std::uint8_t> mask) {
  // The shorter span sets the limit, so neither is overrun.
  const std::size_t count = std::min(pixels.size(), mask.size()) / 4;
  for (std::size_t p = 0; p < count; ++p) {
    pixels[p * 4 + 3] = mask[p * 4] == 0 ? 255 : 0;
  }
}

void swap_red_blue(std::span<std::uint8_t> pixels) {
  // An incomplete pixel at the end is left alone.
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
}

std::optional<RgbaImage> icon_bits_to_rgba(int width, int height, std::vector<std::uint8_t> color,
                                           const MaskReader& read_mask) {
  if (width < 1 || height < 1) return std::nullopt;
  const std::size_t expected =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (color.size() != expected) return std::nullopt;
  // Colours whose alpha is zero throughout would come out fully invisible, so the mask decides
  // instead; without one of the right size there is no image.
  if (!has_alpha(color)) {
    const std::optional<std::vector<std::uint8_t>> mask = read_mask ? read_mask() : std::nullopt;
    if (!mask || mask->size() != expected) return std::nullopt;
    apply_mask_alpha(color, *mask);
  }
  swap_red_blue(color);
  return RgbaImage{width, height, std::move(color)};
}

}  // namespace murbo::win
