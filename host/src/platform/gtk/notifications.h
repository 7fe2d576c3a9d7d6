#pragma once

#include <gtk/gtk.h>

#include <string_view>

#include "core/desktop_notification.h"
#include "platform/gtk/engine_link.h"

namespace velumo::platform::gtk {

// The application action a notification's click activates, "app.show-page" with the target
// (window label, page): GLib's notification backends activate it in this process, or through the
// session bus for the services that go through the application's exported actions.
inline constexpr const char* kShowPageAction = "show-page";

// Sends `notification` through GApplication, which talks to whichever notification service the
// session has (the portal, org.gtk.Notifications or org.freedesktop.Notifications). False
// without a session bus: then nothing could ever show it.
bool send_notification(GtkApplication* app, const DesktopNotification& notification);

// Runs an engine-made script in the page of `window` (its web view); nothing when it has none.
void run_page_script(GtkWindow* window, std::string_view script);

}  // namespace velumo::platform::gtk
