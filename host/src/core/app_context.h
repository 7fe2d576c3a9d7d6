#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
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

// Window properties; those the window list does not name keep the shell's defaults.
struct WindowConfig {
  std::string label;
  std::string url;  // page path under the asset scheme
  std::string title;
  double width = 800.0;  // inner size, logical pixels
  double height = 600.0;
  std::optional<std::pair<double, double>> min_size;
  std::optional<std::pair<double, double>> max_size;
  bool create = true;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool visible = true;
  bool focus = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool incognito = false;
  bool drag_drop_enabled = true;
  std::optional<std::string> theme;  // none: follow the system appearance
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
  std::string authors;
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
