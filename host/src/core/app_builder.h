#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_context.h"
#include "core/app_menu.h"
#include "core/asset_request.h"
#include "core/command.h"
#include "core/desktop_notification.h"
#include "core/shell_plan.h"
#include "core/window_navigation.h"

namespace velumo {

// What start-up collects before the application is built: the shell's defaults (with the
// default menu, since the program has none of its own), the plugins and the command handler.
struct AppBuilder {
  bool default_menu = true;
  std::vector<Plugin> plugins;
  CommandHandler command_handler;

  AppBuilder& plugin(Plugin p) {
    plugins.push_back(std::move(p));
    return *this;
  }
  AppBuilder& invoke_handler(CommandHandler handler) {
    command_handler = std::move(handler);
    return *this;
  }
};

// The platform-neutral half of a built application, shared by every platform backend: the
// context, the plugins set up from it, and every decision about what the page asks for.
class AppCore {
 public:
  // Sets each plugin up from its configuration section; throws std::runtime_error naming the
  // plugin when a section is missing or unusable.
  AppCore(AppBuilder builder, AppContext context);

  const AppContext& context() const { return context_; }

  // One message of the bridge channel (see decode_bridge_message), answered through command
  // admission. `caller` is the address of the document that sent it: only documents of the
  // application's own origin get an answer; every backend passes what its web view reports for
  // the calling document. `notify` shows the page's desktop notifications (none: they are
  // unavailable).
  InvokeReply answer_bridge_message(std::string_view message, std::string_view caller,
                                    std::string_view window,
                                    const NotificationSink& notify = {}) const;
  // One request address of the asset scheme.
  AssetReply answer_asset_request(std::string_view uri) const;
  // Where a window's navigation to `url` goes.
  NavigationDecision decide_navigation(std::string_view url, bool new_window) const;

  // The one origin whose pages may use the bridge and stay in a window.
  std::string page_origin() const;

  ShellPlan shell_plan() const;
  // The default menu bar, unless the builder asked for none.
  std::optional<MenuBar> menu_bar() const;
  // The windows created at start-up, in the window list's order.
  std::vector<WindowPlan> window_plans() const;

 private:
  AppContext context_;
  bool default_menu_;
  std::vector<Plugin> plugins_;
  CommandHandler command_handler_;
};

}  // namespace velumo
