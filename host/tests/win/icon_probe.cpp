// Loads the default window icon from this program's own resources (the
// application's icon group) and prints what came back:
//   system W H      the system's large-icon size
//   icon W H        the image's size, or "icon none <reason>"
//   alpha T P O     pixels fully transparent, partly, fully opaque
//   corner A        alpha of the top-left pixel; centre A of the middle one
#include <cstdio>

#include "win/icon.hpp"

int main() {
  using namespace murbo::win;
  const SIZE system = system_icon_size();
  std::printf("system %ld %ld\n", system.cx, system.cy);
  const IconLoad load = load_default_window_icon();
  if (!load.image) {
    std::printf("icon none %s\n", load.error.c_str());
    return 1;
  }
  const RgbaImage& image = *load.image;
  std::printf("icon %d %d\n", image.width, image.height);
  long transparent = 0, partial = 0, opaque = 0;
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) {
    const int alpha = image.pixels[i];
    (alpha == 0 ? transparent : alpha == 255 ? opaque : partial) += 1;
  }
  std::printf("alpha %ld %ld %ld\n", transparent, partial, opaque);
  const std::size_t middle =
      (static_cast<std::size_t>(image.height / 2) * image.width + image.width / 2) * 4;
  std::printf("corner %d\ncentre %d\n", image.pixels[3], image.pixels[middle + 3]);
  std::printf("made %s\n", make_window_icon(image) ? "yes" : "no");
  return 0;
}
