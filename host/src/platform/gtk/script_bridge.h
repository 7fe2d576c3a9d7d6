#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "core/app_builder.h"

namespace velumo::platform::gtk {

// Installs window.__VELUMO_HOST__ before any page script and answers its messages through the
// core, which answers only documents of the application's own origin.
void install_script_bridge(WebKitUserContentManager* content, WebKitWebView* view,
                           const AppCore* core, std::string window_label);

}  // namespace velumo::platform::gtk
