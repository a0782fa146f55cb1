#pragma once

#include <string>
#include <vector>

namespace murbo::gtk {

// How the web view draws. The page is 2-D with one short animation: the
// engine's compositing pays off only with a GPU behind it; on software GL it
// costs start-up (the shader cache), frame time and memory.
enum class Compositing {
  engine_default,  // the engine's own policy: composite through GL
  off,             // paint without compositing, no GL at all
};

// What the system reports about its GL, read before any web view exists.
struct GlReport {
  bool software_forced = false;  // LIBGL_ALWAYS_SOFTWARE is set to a true value
  bool devices_known = false;    // EGL could enumerate its devices
  // The EGL extensions of each device; Mesa marks its software renderer
  // with EGL_MESA_device_software.
  std::vector<std::string> device_extensions;
};

// Off when the only GL there is renders in software; the engine's default
// whenever a hardware device exists or nothing can be told.
Compositing choose_compositing(const GlReport& report);

// Tells the engine, through its environment, what goes with `compositing`:
// off also turns off its DMABuf renderer, which otherwise brings up GL in this
// process for nothing and routes every frame through a GL surface. A setting
// the user already made in the environment is kept. Call it before any thread
// reads the environment and before the web context exists.
void apply_renderer_environment(Compositing compositing);

// Asks the system's EGL (device enumeration only: no display is opened and no
// driver is loaded, a few milliseconds).
GlReport probe_gl();

}  // namespace murbo::gtk
