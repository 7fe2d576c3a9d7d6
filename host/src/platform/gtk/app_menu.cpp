#include "platform/gtk/app_menu.h"

#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace velumo::platform::gtk {

namespace {

struct About {
  std::string name;
  std::string version;
};

void on_about(GSimpleAction*, GVariant*, gpointer user_data) {
  const auto* about = static_cast<const About*>(user_data);
  GtkApplication* app = GTK_APPLICATION(g_application_get_default());
  GtkWindow* parent = app != nullptr ? gtk_application_get_active_window(app) : nullptr;
  gtk_show_about_dialog(parent, "program-name", about->name.c_str(), "version",
                        about->version.c_str(), "title", ("About " + about->name).c_str(), nullptr);
}

void on_quit(GSimpleAction*, GVariant*, gpointer app) { g_application_quit(G_APPLICATION(app)); }

GMenu* section(std::initializer_list<std::pair<const char*, const char*>> items) {
  GMenu* menu = g_menu_new();
  for (const auto& [label, action] : items) g_menu_append(menu, label, action);
  return menu;
}

void append_submenu(GMenu* bar, const char* label, std::initializer_list<GMenu*> sections) {
  GObjectPtr<GMenu> submenu(g_menu_new());
  for (GMenu* s : sections) {
    g_menu_append_section(submenu.get(), nullptr, G_MENU_MODEL(s));
    g_object_unref(s);
  }
  g_menu_append_submenu(bar, label, G_MENU_MODEL(submenu.get()));
}

void editing(WebKitWebView* view, const char* command) {
  webkit_web_view_execute_editing_command(view, command);
}

}  // namespace

void install_default_menu(GtkApplication* app, const Identity& identity) {
  auto* about = new About{identity.product_name, identity.version};
  GSimpleAction* about_action = g_simple_action_new("about", nullptr);
  g_signal_connect_data(
      about_action, "activate", G_CALLBACK(on_about), about,
      [](gpointer data, GClosure*) { delete static_cast<About*>(data); }, GConnectFlags{});
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(about_action));
  g_object_unref(about_action);
  GSimpleAction* quit_action = g_simple_action_new("quit", nullptr);
  g_signal_connect(quit_action, "activate", G_CALLBACK(on_quit), app);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit_action));
  g_object_unref(quit_action);

  const std::string about_label = "About " + identity.product_name;
  const std::string quit_label = "Quit " + identity.product_name;
  GObjectPtr<GMenu> bar(g_menu_new());
  append_submenu(
      bar.get(), identity.product_name.c_str(),
      {section({{about_label.c_str(), "app.about"}}), section({{quit_label.c_str(), "app.quit"}})});
  append_submenu(bar.get(), "_File", {section({{"Close Window", "win.close"}})});
  append_submenu(bar.get(), "_Edit",
                 {section({{"Undo", "win.undo"}, {"Redo", "win.redo"}}),
                  section({{"Cut", "win.cut"},
                           {"Copy", "win.copy"},
                           {"Paste", "win.paste"},
                           {"Select All", "win.select-all"}})});
  append_submenu(bar.get(), "_View", {section({{"Full Screen", "win.fullscreen"}})});
  append_submenu(bar.get(), "_Window",
                 {section({{"Minimize", "win.minimize"}, {"Maximize", "win.maximize"}}),
                  section({{"Close Window", "win.close"}})});
  append_submenu(bar.get(), "_Help", {});
  gtk_application_set_menubar(app, G_MENU_MODEL(bar.get()));

  static const char* const accels[][2] = {
      {"app.quit", "<Primary>q"},  {"win.close", "<Primary>w"},
      {"win.undo", "<Primary>z"},  {"win.redo", "<Primary><Shift>z"},
      {"win.cut", "<Primary>x"},   {"win.copy", "<Primary>c"},
      {"win.paste", "<Primary>v"}, {"win.select-all", "<Primary>a"},
      {"win.fullscreen", "F11"},   {"win.minimize", "<Primary>m"},
  };
  for (const auto& [action, key] : accels) {
    const char* const keys[] = {key, nullptr};
    gtk_application_set_accels_for_action(app, action, keys);
  }
}

void add_window_actions(GtkApplicationWindow* window, WebKitWebView* view) {
  struct Entry {
    const char* name;
    void (*run)(GtkWindow*, WebKitWebView*);
  };
  static const Entry entries[] = {
      {"close", [](GtkWindow* w, WebKitWebView*) { gtk_window_close(w); }},
      {"undo", [](GtkWindow*, WebKitWebView* v) { editing(v, WEBKIT_EDITING_COMMAND_UNDO); }},
      {"redo", [](GtkWindow*, WebKitWebView* v) { editing(v, WEBKIT_EDITING_COMMAND_REDO); }},
      {"cut", [](GtkWindow*, WebKitWebView* v) { editing(v, WEBKIT_EDITING_COMMAND_CUT); }},
      {"copy", [](GtkWindow*, WebKitWebView* v) { editing(v, WEBKIT_EDITING_COMMAND_COPY); }},
      {"paste", [](GtkWindow*, WebKitWebView* v) { editing(v, WEBKIT_EDITING_COMMAND_PASTE); }},
      {"select-all",
       [](GtkWindow*, WebKitWebView* v) { editing(v, WEBKIT_EDITING_COMMAND_SELECT_ALL); }},
      {"fullscreen",
       [](GtkWindow* w, WebKitWebView*) {
         GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
         const bool full =
             gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
         full ? gtk_window_unfullscreen(w) : gtk_window_fullscreen(w);
       }},
      {"minimize", [](GtkWindow* w, WebKitWebView*) { gtk_window_iconify(w); }},
      {"maximize",
       [](GtkWindow* w, WebKitWebView*) {
         gtk_window_is_maximized(w) ? gtk_window_unmaximize(w) : gtk_window_maximize(w);
       }},
  };
  for (const auto& entry : entries) {
    GSimpleAction* action = g_simple_action_new(entry.name, nullptr);
    g_object_set_data(G_OBJECT(action), "velumo-view", view);
    g_signal_connect(
        action, "activate", G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer w) {
          const char* name = g_action_get_name(G_ACTION(a));
          auto* v = static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(a), "velumo-view"));
          for (const auto& e : entries) {
            if (g_strcmp0(e.name, name) == 0) e.run(GTK_WINDOW(w), v);
          }
        }),
        window);
    g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action));
    g_object_unref(action);
  }
}

}  // namespace velumo::platform::gtk
