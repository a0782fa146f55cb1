#include "gtk/acceleration.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <glib.h>

#include <array>
#include <sstream>

namespace murbo::gtk {

namespace {

bool has_word(const std::string& list, const std::string& word) {
  std::istringstream words(list);
  for (std::string each; words >> each;) {
    if (each == word) return true;
  }
  return false;
}

bool truthy(const char* value) {
  return value != nullptr && *value != '\0' && g_strcmp0(value, "0") != 0 &&
         g_ascii_strcasecmp(value, "false") != 0;
}

}  // namespace

Compositing choose_compositing(const GlReport& report) {
  if (report.software_forced) return Compositing::off;
  if (!report.devices_known || report.device_extensions.empty()) return Compositing::engine_default;
  for (const auto& extensions : report.device_extensions) {
    if (!has_word(extensions, "EGL_MESA_device_software")) return Compositing::engine_default;
  }
  return Compositing::off;
}

void apply_renderer_environment(Compositing compositing) {
  if (compositing == Compositing::off) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

GlReport probe_gl() {
  GlReport report;
  report.software_forced = truthy(g_getenv("LIBGL_ALWAYS_SOFTWARE"));
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (client == nullptr || !has_word(client, "EGL_EXT_device_enumeration") ||
      !has_word(client, "EGL_EXT_device_query")) {
    return report;
  }
  auto query_devices =
      reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  auto query_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
      eglGetProcAddress("eglQueryDeviceStringEXT"));
  if (query_devices == nullptr || query_string == nullptr) return report;
  std::array<EGLDeviceEXT, 16> devices{};
  EGLint count = 0;
  if (query_devices(static_cast<EGLint>(devices.size()), devices.data(), &count) != EGL_TRUE) {
    return report;
  }
  report.devices_known = true;
  for (EGLint i = 0; i < count; ++i) {
    const char* extensions = query_string(devices[static_cast<std::size_t>(i)], EGL_EXTENSIONS);
    report.device_extensions.emplace_back(extensions != nullptr ? extensions : "");
  }
  return report;
}

}  // namespace murbo::gtk
