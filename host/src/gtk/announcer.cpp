#include "gtk/announcer.hpp"

#include <jsc/jsc.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "bridge/announcement.hpp"
#include "gtk/gobject_ptr.hpp"

namespace murbo::gtk {
namespace {

// What the channel's handler needs; owned by the handler's connection to the
// content manager, which outlives the web view.
struct Channel {
  GObjectPtr<GtkWidget> label;
  std::string page_origin;
  WebKitWebView* view = nullptr;  // null once the web view is gone
};

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& channel = *static_cast<Channel*>(data);
  if (channel.view == nullptr) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  const bool is_string = value != nullptr && jsc_value_is_string(value);
  GCharPtr text(is_string ? jsc_value_to_string(value) : nullptr);
  const char* document = webkit_web_view_get_uri(channel.view);
  const auto accepted = bridge::accept_announcement(
      {is_string && text != nullptr, text ? text.get() : "", document ? document : ""},
      channel.page_origin);
  // Whatever is dropped is dropped without a word: none of it is logged.
  if (!accepted) return;
  AtkObject* accessible = gtk_widget_get_accessible(channel.label.get());
  atk_object_set_name(accessible, accepted->c_str());
  // Every text anew, even one the label had before: each is a new call.
  atk_object_notify_state_change(accessible, ATK_STATE_SHOWING, TRUE);
}

}  // namespace

Announcer::Announcer(GtkWindow* window)
    : overlay_(gtk_overlay_new()), label_(gtk_label_new(nullptr)) {
  // Never shown: it is heard, not seen, and takes no room or events.
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), label_);
  AtkObject* accessible = gtk_widget_get_accessible(label_);
  atk_object_set_role(accessible, ATK_ROLE_NOTIFICATION);
  // ATK tells no one of an object's first name, so a screen reader that keeps
  // names would hold on to none for the first text: the first is this one.
  atk_object_set_name(accessible, "");
  gtk_container_add(GTK_CONTAINER(window), overlay_);
  gtk_widget_show(overlay_);
}

void Announcer::attach(const HostWindow& host, std::string page_origin) {
  const std::string world(bridge::announcement_world);
  const std::string handler(bridge::announcement_handler);
  // In a world of its own: the page can neither see the observer nor post
  // on its channel.
  if (!webkit_user_content_manager_register_script_message_handler_in_world(
          host.content_manager, handler.c_str(), world.c_str())) {
    throw std::runtime_error("cannot register the announcements' message channel");
  }
  auto* channel = new Channel{retain(label_), std::move(page_origin), host.web_view};
  const std::string pattern = channel->page_origin + "/*";
  const char* const allowed[] = {pattern.c_str(), nullptr};
  const std::string script = bridge::announcement_script();
  auto* user_script = webkit_user_script_new_for_world(
      script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, world.c_str(), allowed, nullptr);
  webkit_user_content_manager_add_script(host.content_manager, user_script);
  webkit_user_script_unref(user_script);

  g_signal_connect(host.web_view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<Channel*>(data)->view = nullptr;
                   }),
                   channel);
  g_signal_connect_data(
      host.content_manager, ("script-message-received::" + handler).c_str(), G_CALLBACK(on_message),
      channel, [](gpointer data, GClosure*) { delete static_cast<Channel*>(data); },
      GConnectFlags(0));
}

}  // namespace murbo::gtk
