#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/app_context.h"

namespace velumo::platform::gtk {

// The shell's default menu bar, with the items that exist on Linux: the application menu
// (About, Quit), File (Close Window), Edit (Undo, Redo, Cut, Copy, Paste, Select All),
// View (Full Screen), Window (Minimize, Maximize, Close Window) and Help.
void install_default_menu(GtkApplication* app, const Identity& identity);

// The per-window actions the menu's items name ("win.*").
void add_window_actions(GtkApplicationWindow* window, WebKitWebView* view);

}  // namespace velumo::platform::gtk
