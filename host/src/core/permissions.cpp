/*
 * Names the permissions of the built-in plugins and decides whether a window may run a plugin
 * command. make_permission_catalogue fills the catalogue through the plugin() helper, and find()
 * and permission_names() read it. The decision is separate: ResolvedGrants::allows looks only at
 * its own two lists, so adding a plugin or a default to the catalogue does not by itself allow
 * anything.
 */
#include "core/permissions.h"

#include <algorithm>

namespace velumo {

// The names come in pairs, in the order of the commands: the one command "close" gives
// "allow-close", then "deny-close".
std::vector<std::string> PluginPermissions::permission_names() const {
  std::vector<std::string> names;
  names.reserve(commands.size() * 2);
  for (const auto& command : commands) {
    names.push_back("allow-" + command);
    names.push_back("deny-" + command);
  }
  return names;
}

// The name must match in full, prefix included: "core:window", not "window". The result points
// into `plugins`, so it must not be kept across a change to that vector; an unknown name gives
// nullptr.
const PluginPermissions* PermissionCatalogue::find(std::string_view plugin) const {
  auto it = std::find_if(plugins.begin(), plugins.end(),
                         [&](const PluginPermissions& p) { return p.plugin == plugin; });
  return it == plugins.end() ? nullptr : &*it;
}

// Window and command are compared as exact text, with no patterns. A denial wins over a grant for
// the same pair, whatever their order, and empty lists allow nothing.
bool ResolvedGrants::allows(std::string_view window, std::string_view command) const {
  auto matches = [&](const CommandGrant& g) { return g.window == window && g.command == command; };
  return std::any_of(allowed.begin(), allowed.end(), matches) &&
         std::none_of(denied.begin(), denied.end(), matches);
}

namespace {

// The defaults are given as bare commands and stored as permission names, so {"close"} becomes
// {"allow-close"}. They are not compared with `commands`, so both lists must spell a command
// alike.
PluginPermissions plugin(std::string name, std::vector<std::string> commands,
                         std::vector<std::string> defaults) {
  std::vector<std::string> default_set;
  for (auto& command : defaults) default_set.push_back("allow-" + command);
  return {std::move(name), std::move(commands), std::move(default_set)};
}

}  // namespace

// Each entry holds the plugin's name, all its commands, then those in its default set. A new
// command belongs in the first list, and in the second as well only if it is to be a default.
PermissionCatalogue make_permission_catalogue() {
  PermissionCatalogue catalogue;
  // Default sets hold the read-only queries of each built-in plugin.
  catalogue.plugins = {
      plugin("core:app", {"version", "name", "identifier", "app_show", "app_hide", "set_app_theme"},
             {"version", "name", "identifier"}),
      plugin("core:event", {"listen", "unlisten", "emit", "emit_to"},
             {"listen", "unlisten", "emit", "emit_to"}),
      plugin("core:image", {"new", "from_bytes", "from_path", "rgba", "size"},
             {"new", "from_bytes", "from_path", "rgba", "size"}),
      plugin("core:menu",
             {"new", "append", "prepend", "insert", "remove", "items", "get", "popup",
              "set_as_app_menu", "set_as_window_menu", "set_text", "set_enabled"},
             {"new", "items", "get"}),
      plugin("core:path",
             {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
              "is_absolute"},
             {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
              "is_absolute"}),
      plugin("core:resources", {"close"}, {"close"}),
      plugin("core:tray",
             {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip",
              "set_title", "set_visible"},
             {"get_by_id"}),
      plugin("core:webview",
             {"get_all_webviews", "create_webview", "webview_position", "webview_size",
              "set_webview_size", "set_webview_position", "set_webview_focus", "set_webview_zoom",
              "webview_close", "print"},
             {"get_all_webviews", "webview_position", "webview_size"}),
      plugin("core:window",
             {"get_all_windows",
              "create",
              "title",
              "set_title",
              "inner_size",
              "outer_size",
              "set_size",
              "set_min_size",
              "set_max_size",
              "set_position",
              "center",
              "minimize",
              "maximize",
              "unmaximize",
              "close",
              "destroy",
              "show",
              "hide",
              "set_focus",
              "set_fullscreen",
              "is_fullscreen",
              "set_resizable",
              "set_decorations",
              "set_always_on_top",
              "start_dragging",
              "theme"},
             {"get_all_windows", "title", "inner_size", "outer_size", "is_fullscreen", "theme"}),
      plugin("updater", {"check", "download", "install", "download_and_install"},
             {"check", "download", "install", "download_and_install"}),
  };
  return catalogue;
}

}  // namespace velumo
