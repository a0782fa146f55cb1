#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "win/icon_pixels.hpp"
#include "win/win_handles.hpp"

namespace murbo::win {

// The resource id of the application's only icon group.
inline constexpr WORD app_icon_group = 32512;

// The system's large-icon size (SM_CXICON x SM_CYICON), 32 for a value below 1.
SIZE system_icon_size();

// The default window icon, or none with the reason. The reason is only for
// diagnostics: the application discards it and goes on without an icon.
struct IconLoad {
  std::optional<RgbaImage> image;
  std::string error;
};

// Loads icon group 32512 of `module` (the executable when null) at the system
// size and reads it back as RGBA pixels.
IconLoad load_default_window_icon(HMODULE module = nullptr);

// An icon handle drawn from the RGBA image, for WM_SETICON.
UniqueIcon make_window_icon(const RgbaImage& image);

}  // namespace murbo::win
