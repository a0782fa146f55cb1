/*
 * Turns the program's icon resource into plain RGBA pixels and builds a window icon back out of
 * such pixels. Loading goes from icon handle to colour and mask bitmaps, reads them through
 * GetDIBits and leaves the choice of alpha source to icon_bits_to_rgba. Both directions share one
 * top-down 32-bit layout, so a buffer is exactly width x height x 4 bytes.
 */
#include "win/icon.hpp"

#include <cstring>
#include <utility>
#include <vector>

namespace murbo::win {

SIZE system_icon_size() {
  int width = ::GetSystemMetrics(SM_CXICON);
  int height = ::GetSystemMetrics(SM_CYICON);
  if (width < 1) width = 32;
  if (height < 1) height = 32;
  return SIZE{width, height};
}

namespace {

BITMAPINFO top_down_32bit(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: rows top to bottom
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// The bitmap as width x height 32-bit pixels; nullopt when fewer rows come back.
std::optional<std::vector<std::uint8_t>> read_bits(HBITMAP bitmap, SIZE size) {
  WindowDc screen;
  if (!screen.get()) return std::nullopt;
  BITMAPINFO info = top_down_32bit(size.cx, size.cy);
  // 32-bit rows are already aligned to 4 bytes, so there is no row padding: 32 x 32 takes 4096
  // bytes.
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(size.cx) * size.cy * 4);
  const int rows = ::GetDIBits(screen.get(), bitmap, 0, static_cast<UINT>(size.cy), bits.data(),
                               &info, DIB_RGB_COLORS);
  // GetDIBits returns the number of rows copied, 0 on failure.
  if (rows < size.cy) return std::nullopt;
  return bits;
}

}  // namespace

IconLoad load_default_window_icon(HMODULE module) {
  if (!module) module = ::GetModuleHandleW(nullptr);
  if (!module) return {std::nullopt, "the module handle is not available"};
  const SIZE size = system_icon_size();
  // The explicit size makes the system scale the icon, so its bitmaps have the dimensions
  // read_bits is given below.
  UniqueIcon icon(static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(app_icon_group),
                                                  IMAGE_ICON, size.cx, size.cy, LR_DEFAULTCOLOR)));
  if (!icon) return {std::nullopt, "icon group 32512 could not be loaded"};

  ICONINFO info{};
  if (!::GetIconInfo(icon.get(), &info)) return {std::nullopt, "GetIconInfo failed"};
  // GetIconInfo creates both bitmaps for the caller, who has to delete them.
  const UniqueBitmap color(info.hbmColor);
  const UniqueBitmap mask(info.hbmMask);
  if (!color) return {std::nullopt, "monochrome icons are not supported"};

  std::optional<std::vector<std::uint8_t>> bits = read_bits(color.get(), size);
  if (!bits) return {std::nullopt, "the colour bitmap could not be read"};
  std::optional<RgbaImage> image =
      icon_bits_to_rgba(size.cx, size.cy, std::move(*bits), [&]() -> decltype(bits) {
        // An absent mask matters only when the colours have no alpha, since otherwise this
        // callback never runs.
        if (!mask) return std::nullopt;
        return read_bits(mask.get(), size);
      });
  if (!image) return {std::nullopt, "the mask bitmap could not be read"};
  return {std::move(image), {}};
}

UniqueIcon make_window_icon(const RgbaImage& image) {
  // The byte count must match the dimensions, because the memcpy below fills a section of exactly
  // that size.
  if (image.width < 1 || image.height < 1 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return {};
  }
  BITMAPINFO info = top_down_32bit(image.width, image.height);
  void* bits = nullptr;
  WindowDc screen;
  UniqueBitmap color(::CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!color || !bits) return {};
  std::memcpy(bits, image.pixels.data(), image.pixels.size());
  // Swapped inside the section, so the caller's image keeps its RGBA order.
  swap_red_blue({static_cast<std::uint8_t*>(bits), image.pixels.size()});
  ::GdiFlush();
  // The colour bitmap carries alpha, so the mask only has to exist: all zero,
  // every pixel drawn. Monochrome rows are padded to 16 bits.
  const std::vector<std::uint8_t> mask_bits(
      static_cast<std::size_t>((image.width + 15) / 16) * 2 * image.height, 0);
  // A 17-pixel row takes (17 + 15) / 16 = 2 words, 4 bytes.
  UniqueBitmap mask(::CreateBitmap(image.width, image.height, 1, 1, mask_bits.data()));
  if (!mask) return {};

  ICONINFO icon{};
  icon.fIcon = TRUE;
  icon.hbmColor = color.get();
  icon.hbmMask = mask.get();
  // The system copies both bitmaps into the icon, so they can be released on return.
  return UniqueIcon(::CreateIconIndirect(&icon));
}

}  // namespace murbo::win
