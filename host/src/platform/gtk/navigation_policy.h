#pragma once

#include <webkit2/webkit2.h>

#include "core/app_builder.h"

namespace velumo::platform::gtk {

// Keeps a window on the application's own origin. A navigation elsewhere (a link, a form, a
// script setting the address) and a new browsing context (a target="_blank" link, window.open)
// never load in the window: an http or https address goes to the default web browser, anything
// else is refused with a line on standard error. Dropping files or links on the view does
// nothing at all.
void connect_navigation_policy(WebKitWebView* view, const AppCore* core);

}  // namespace velumo::platform::gtk
