#pragma once

#include <webkit2/webkit2.h>

namespace murbo::gtk {

// The engine starts its media back end (GStreamer and its plug-in registry,
// built afresh on a first run) inside the page's first sound, which held the
// operator's first press back, by far the most on a first run. After every
// load of the page, once it has been drawn, this asks the engine a media
// question in a script world of its own, so that start-up happens then. No
// audio context is made and no output opened: the page's first press still
// does that.
void warm_audio_after_load(WebKitWebView* view);

}  // namespace murbo::gtk
