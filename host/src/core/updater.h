#pragma once

#include <string>
#include <vector>

#include "core/build_settings.h"
#include "core/command.h"

namespace velumo {

// The dormant update channel: configured and registered, never started. Nothing in the program
// calls its commands (the page's grants refuse them) and it opens no connection of its own.
struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string windows_install_mode;
};

inline constexpr std::string_view kUpdaterPlugin = "updater";
inline constexpr std::string_view kUpdateManifestPath =
    "/apps/updates/raw/branch/main/velumo-desktop/latest.json";

// The facility's section of the plugin configuration in the application context.
nlohmann::json make_updater_config(const BuildSettings& settings);

// Checks a configuration section: one or more HTTPS endpoints and a 152-character Base64
// public key holding a comment line and the key line. Throws std::invalid_argument.
UpdaterConfig parse_updater_config(const nlohmann::json& section);

Plugin make_updater_plugin();

// The facility's script API, added to the page's bridge object. Each call goes through the
// bridge's admission like any plugin command.
std::string updater_script_api();

}  // namespace velumo
