/*
 * Turns the toolkit-neutral MenuBar into a GMenu model and supplies the actions its items trigger.
 * Items and actions meet only by name: action_for() gives an item a prefixed name such as
 * "win.copy", while the action itself is registered as plain "copy" on the window, or on the
 * application for "app." names. A name changed on one side therefore has to change on the other,
 * or the item stays disabled. Editing actions end in the web view that is the window's direct
 * child.
 */
#include "platform/gtk/app_menu.h"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace velumo::platform::gtk {

namespace {

struct Action {
  const char* name;      // the detailed action name
  const char* shortcut;  // nullptr: none
};

// The Linux action of each command; nullopt for those the platform does not have.
std::optional<Action> action_for(MenuCommand command) {
  // There is no default label, so a compiler that checks enum switches can report a command added
  // without a case; the return below covers values outside the enumerators.
  switch (command) {
    case MenuCommand::kAbout:
      return Action{"app.about", nullptr};
    case MenuCommand::kQuit:
      return Action{"app.quit", "<Primary>q"};
    case MenuCommand::kCloseWindow:
      return Action{"win.close", "<Primary>w"};
    case MenuCommand::kUndo:
      return Action{"win.undo", "<Primary>z"};
    case MenuCommand::kRedo:
      return Action{"win.redo", "<Primary><Shift>z"};
    case MenuCommand::kCut:
      return Action{"win.cut", "<Primary>x"};
    case MenuCommand::kCopy:
      return Action{"win.copy", "<Primary>c"};
    case MenuCommand::kPaste:
      return Action{"win.paste", "<Primary>v"};
    case MenuCommand::kSelectAll:
      return Action{"win.select-all", "<Primary>a"};
    case MenuCommand::kFullScreen:
      return Action{"win.fullscreen", "F11"};
    case MenuCommand::kMinimize:
      return Action{"win.minimize", "<Primary>m"};
    case MenuCommand::kMaximize:
      return Action{"win.maximize", nullptr};
    case MenuCommand::kServices:
    case MenuCommand::kHide:
    case MenuCommand::kHideOthers:
      return std::nullopt;
  }
  return std::nullopt;
}

void on_about(GSimpleAction*, GVariant*, gpointer user_data) {
  const auto* about = static_cast<const AboutBox*>(user_data);
  GtkApplication* app = GTK_APPLICATION(g_application_get_default());
  // Without an active window the parent is null and the dialog opens on its own.
  GtkWindow* parent = app != nullptr ? gtk_application_get_active_window(app) : nullptr;
  gtk_show_about_dialog(parent, "program-name", about->product_name.c_str(), "version",
                        about->version.c_str(), "title", about->title.c_str(), nullptr);
}

void on_quit(GSimpleAction*, GVariant*, gpointer) {
  // Makes g_application_run() return without sending the windows a close request, unlike
  // "win.close", which goes through gtk_window_close().
  if (GApplication* app = g_application_get_default()) g_application_quit(app);
}

void add_app_actions(GtkApplication* app, const AboutBox& about) {
  GSimpleAction* about_action = g_simple_action_new("about", nullptr);
  // The handler gets its own copy of the box, since the action can outlive the caller's menu; the
  // closure notify deletes that copy once the handler is disconnected or the action is finalized.
  g_signal_connect_data(
      about_action, "activate", G_CALLBACK(on_about), new AboutBox(about),
      [](gpointer data, GClosure*) { delete static_cast<AboutBox*>(data); }, GConnectFlags{});
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(about_action));
  // The action map holds its own reference, so the one from g_simple_action_new() is given back
  // here.
  g_object_unref(about_action);
  GSimpleAction* quit_action = g_simple_action_new("quit", nullptr);
  g_signal_connect(quit_action, "activate", G_CALLBACK(on_quit), nullptr);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit_action));
  g_object_unref(quit_action);
}

void editing(GtkWindow* window, const char* command) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  // Does nothing unless the web view sits directly in the window; wrapping it in another container
  // would silently disable all the editing actions.
  if (child != nullptr && WEBKIT_IS_WEB_VIEW(child)) {
    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(child), command);
  }
}

}  // namespace

void install_menu(GtkApplication* app, const MenuBar& menu) {
  add_app_actions(app, menu.about);
  GObjectPtr<GMenu> bar(g_menu_new());
  for (const auto& submenu : menu.menus) {
    GObjectPtr<GMenu> items(g_menu_new());
    for (const auto& section : submenu.sections) {
      GObjectPtr<GMenu> part(g_menu_new());
      for (const auto& item : section) {
        const auto action = action_for(item.command);
        if (!action) continue;
        g_menu_append(part.get(), item.label.c_str(), action->name);
        if (action->shortcut != nullptr) {
          // GTK expects a null-terminated list, and this call replaces any accelerators the action
          // had before.
          const char* const keys[] = {action->shortcut, nullptr};
          gtk_application_set_accels_for_action(app, action->name, keys);
        }
      }
      // A section can end up empty, for instance one holding only kServices, kHide and
      // kHideOthers; leaving it out keeps a blank group from the menu.
      if (g_menu_model_get_n_items(G_MENU_MODEL(part.get())) > 0) {
        g_menu_append_section(items.get(), nullptr, G_MENU_MODEL(part.get()));
      }
    }
    // GTK reads the underscore as the mnemonic mark: "File" becomes "_File" and opens with Alt+F.
    const std::string title = (submenu.mnemonic ? "_" : "") + submenu.title;
    g_menu_append_submenu(bar.get(), title.c_str(), G_MENU_MODEL(items.get()));
  }
  // GTK allows this only on the primary instance after the application is registered. The menubar
  // keeps references to the nested models, so the local pointers may release theirs.
  gtk_application_set_menubar(app, G_MENU_MODEL(bar.get()));
}

void add_window_actions(GtkApplicationWindow* window) {
  struct Entry {
    const char* name;
    void (*run)(GtkWindow*);
  };
  // Static because the signal handler below reads the table long after this function has returned,
  // and as a plain function pointer it cannot capture anything.
  static const Entry entries[] = {
      {"close", [](GtkWindow* w) { gtk_window_close(w); }},
      {"undo", [](GtkWindow* w) { editing(w, WEBKIT_EDITING_COMMAND_UNDO); }},
      {"redo", [](GtkWindow* w) { editing(w, WEBKIT_EDITING_COMMAND_REDO); }},
      {"cut", [](GtkWindow* w) { editing(w, WEBKIT_EDITING_COMMAND_CUT); }},
      {"copy", [](GtkWindow* w) { editing(w, WEBKIT_EDITING_COMMAND_COPY); }},
      {"paste", [](GtkWindow* w) { editing(w, WEBKIT_EDITING_COMMAND_PASTE); }},
      {"select-all", [](GtkWindow* w) { editing(w, WEBKIT_EDITING_COMMAND_SELECT_ALL); }},
      {"fullscreen",
       [](GtkWindow* w) {
         // The fullscreen state is read from the GDK window; before the widget is realized there
         // is none, which counts as not fullscreen.
         GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
         const bool full =
             gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
         full ? gtk_window_unfullscreen(w) : gtk_window_fullscreen(w);
       }},
      {"minimize", [](GtkWindow* w) { gtk_window_iconify(w); }},
      {"maximize",
       [](GtkWindow* w) {
         gtk_window_is_maximized(w) ? gtk_window_unmaximize(w) : gtk_window_maximize(w);
       }},
  };
  for (const auto& entry : entries) {
    GSimpleAction* action = g_simple_action_new(entry.name, nullptr);
    // Disconnected when the window goes, so the action (which others may hold) never reaches it.
    g_signal_connect_object(action, "activate",
                            G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer w) {
                              // One handler serves the whole table and finds its entry by the
                              // action's name: activating "copy" matches the fifth entry and runs
                              // it on the connected window.
                              const char* name = g_action_get_name(G_ACTION(a));
                              for (const auto& e : entries) {
                                if (g_strcmp0(e.name, name) == 0) e.run(GTK_WINDOW(w));
                              }
                            }),
                            window, GConnectFlags{});
    g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action));
    g_object_unref(action);
  }
}

}  // namespace velumo::platform::gtk
