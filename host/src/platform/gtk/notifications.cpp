#include "platform/gtk/notifications.h"

#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace velumo::platform::gtk {

bool send_notification(GtkApplication* app, const DesktopNotification& notification) {
  // Without a connection GLib would still pick a backend and fail on every call.
  if (g_application_get_dbus_connection(G_APPLICATION(app)) == nullptr) return false;
  // GLib passes the text on as it is, to services that may read markup.
  GObjectPtr<GNotification> shown(g_notification_new(without_markup(notification.title).c_str()));
  const std::string action = std::string("app.") + kShowPageAction;
  g_notification_set_default_action_and_target(shown.get(), action.c_str(), "(ss)",
                                               notification.window.c_str(),
                                               notification.page.c_str());
  g_application_send_notification(G_APPLICATION(app), notification.id.c_str(), shown.get());
  return true;
}

void run_page_script(GtkWindow* window, std::string_view script) {
  if (window == nullptr || script.empty()) return;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  if (child == nullptr || !WEBKIT_IS_WEB_VIEW(child)) return;
  const std::string text(script);
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(child), text.c_str(),
                                      static_cast<gssize>(text.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

}  // namespace velumo::platform::gtk
