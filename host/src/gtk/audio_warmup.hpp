#pragma once

#include <webkit2/webkit2.h>

namespace murbo::gtk {

// The engine starts its audio back end (GStreamer, its plug-in registry, the
// sound server's output) inside the first sound's call, which held the
// operator's first press back by 100–250 ms. After every load of the page,
// once the page has been drawn, this asks the engine a media question in a
// world of its own so that start-up happens then. The page's audio context is
// left alone.
void warm_audio_after_load(WebKitWebView* view);

}  // namespace murbo::gtk
