#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/engine_link.h"

namespace velumo::platform::gtk {

// Passes a view's navigations and its requests for a new browsing context (a target="_blank"
// link, window.open) to the engine (navigation_requested): what it does not let the view load
// is never loaded, and no second view opens.
void connect_navigation_policy(WebKitWebView* view, const LinkPtr& link);

// Makes dropping files or links on the view do nothing; WebKit would load them in the view.
void refuse_drops(WebKitWebView* view);

// Starts the default web browser with `url`, asynchronously so a slow launcher never holds up the
// window.
void launch_in_browser(const std::string& url);

}  // namespace velumo::platform::gtk
