#pragma once

#include <gtk/gtk.h>

#include "core/app_menu.h"

namespace velumo::platform::gtk {

// The menu bar with the items whose actions exist on Linux ("app.*" and the windows' "win.*")
// and their usual shortcuts.
void install_menu(GtkApplication* app, const MenuBar& menu);

// The per-window actions the menu's items name ("win.*"); editing commands go to the window's
// web view.
void add_window_actions(GtkApplicationWindow* window);

}  // namespace velumo::platform::gtk
