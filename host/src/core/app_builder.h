#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/app_context.h"
#include "core/asset_lookup.h"
#include "core/command.h"
#include "core/page_origin.h"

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
// context, the plugins set up from it, command admission and the asset scheme's answers.
class AppCore {
 public:
  // Sets each plugin up from its configuration section; throws std::runtime_error naming the
  // plugin when a section is missing or unusable.
  AppCore(AppBuilder builder, AppContext context);

  const AppContext& context() const { return context_; }
  bool default_menu() const { return default_menu_; }

  // One `invoke` from the page. `caller` is the address of the document that sent it: only
  // documents of the application's own origin get an answer (another page must never read the
  // token); every backend passes what its web view reports for the calling document.
  InvokeReply invoke(std::string_view caller, std::string_view window, std::string_view command,
                     const nlohmann::json& args) const;
  AssetResponse serve_asset(std::string_view request_path) const;

  // The script installed before any page script: the bridge object with every plugin API.
  std::string bridge_script() const;

  // The one origin whose pages may use the bridge and stay in a window.
  std::string page_origin() const;
  // Where a window's navigation to `url` goes: stays, goes to the browser, or nowhere.
  Navigation navigation(std::string_view url) const;
  // The first page the main window loads.
  std::string start_url() const;

 private:
  AppContext context_;
  bool default_menu_;
  std::vector<Plugin> plugins_;
  CommandHandler command_handler_;
};

inline constexpr std::string_view kAssetScheme = "velumo";
inline constexpr std::string_view kAssetHost = "localhost";

}  // namespace velumo
