#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/asset_table.h"
#include "core/build_settings.h"
#include "core/content_policy.h"
#include "core/permissions.h"

namespace velumo {

inline constexpr std::string_view kProductName = "Velumo Dashboard";
inline constexpr std::string_view kPackageName = "velumo-dashboard";
inline constexpr std::string_view kMainWindow = "main";

struct Identity {
  std::string product_name;
  std::string version;
  std::string bundle_identifier;
  std::string package_name;
  std::string description;
  std::string publisher;
  std::string publisher_address;
  std::vector<std::string> icons;
};

// Window properties the backends apply. Everything else about a window (minimum and maximum
// size, the title bar's buttons, full screen, stacking, task bar, theme, storage) is the toolkit's
// default, which is what the main window wants.
struct WindowConfig {
  std::string label;
  std::string url;  // page path under the asset scheme
  std::string title;
  double width = 800.0;  // inner size, logical pixels
  double height = 600.0;
  bool create = true;
  bool center = false;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
};

struct BuildInfo {
  std::string frontend_dist;    // the UI build the table was made from
  std::string dev_url;          // the development server
  bool use_dev_server = false;  // development builds only
};

struct AppConfig {
  Identity identity;
  BuildInfo build;
  std::vector<WindowConfig> windows;
  ContentPolicy csp;
  nlohmann::json plugins;  // plugin name -> its configuration section
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;  // the maker's name and publisher address, as "Name <address>"
  std::string description;
  std::string package_name;
};

// Everything static, built once at start-up and read-only afterwards.
struct AppContext {
  AppConfig config;
  const AssetTable* assets = nullptr;
  PermissionCatalogue permissions;
  ResolvedGrants grants;
  std::vector<std::string> script_apis;  // injected into every page, in order
  PackageInfo package;
};

// Assembles the context from the build settings and the embedded table. Throws
// std::invalid_argument when a build setting is unusable.
AppContext build_app_context(const BuildSettings& settings, const AssetTable& assets);

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr const char* kContextThreadName = "context-create";

// Runs `build` on a dedicated thread with an 8 MiB stack and joins it. If the thread cannot be
// created the process aborts ("unable to create thread with 8MiB stack: <error>"); if `build`
// throws, one line goes to standard error and the process exits with status 101.
AppContext build_context_on_dedicated_thread(const std::function<AppContext()>& build);

}  // namespace velumo
