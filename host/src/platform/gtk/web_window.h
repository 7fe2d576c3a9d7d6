#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "core/shell_plan.h"
#include "platform/gtk/engine_link.h"
#include "platform/gtk/gobject_ptr.h"

namespace velumo::platform::gtk {

// The web context every window shares. The page's storage (local storage among it) lives in
// per-user folders named after the application, so it survives restarts. Throws
// std::runtime_error when it cannot be created.
GObjectPtr<WebKitWebContext> make_web_context(const std::string& application_id);

// An application window holding the plan's web view, with the bridge, dialogs, navigation policy
// and menu actions connected to the engine through `link`, shown as the plan says and loading its
// start page. Throws std::runtime_error when the window or view cannot be created.
GtkWindow* create_window(GtkApplication* app, WebKitWebContext* context, const WindowPlan& plan,
                         const LinkPtr& link);

}  // namespace velumo::platform::gtk
