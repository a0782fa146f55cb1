#include "gtk/audio_warmup.hpp"

namespace murbo::gtk {

namespace {

// Its own world: nothing of it is visible to the page's script. Two animation
// frames and a pause leave the first paint alone.
constexpr const char* world_name = "murbo-audio-warmup";
constexpr const char* script = R"js(
requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => {
  try {
    document.createElement('audio').canPlayType('audio/wav');
  } catch (error) {}
}, 200)));
)js";

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_evaluate_javascript(view, script, -1, world_name, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace

void warm_audio_after_load(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace murbo::gtk
