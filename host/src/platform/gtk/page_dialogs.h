#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velumo::platform::gtk {

// alert: a modal message box with OK; confirm: OK and Cancel, true only for OK. The page waits
// until the box is answered. Other dialog kinds keep WebKit's own handling.
void connect_page_dialogs(WebKitWebView* view, GtkWindow* window);

}  // namespace velumo::platform::gtk
