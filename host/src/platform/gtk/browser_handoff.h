#pragma once

#include <webkit2/webkit2.h>

namespace velumo::platform::gtk {

// A new browsing context (a target="_blank" link or window.open) never opens a second view: an
// http or https URL goes to the default web browser, anything else is refused, and the window
// keeps its page.
void connect_browser_handoff(WebKitWebView* view);

}  // namespace velumo::platform::gtk
