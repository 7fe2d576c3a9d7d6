#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velumo {

// One plugin's named permissions: "allow-<command>" and "deny-<command>" per command, plus a
// default set. The catalogue only names permissions; it grants nothing.
struct PluginPermissions {
  std::string plugin;
  std::vector<std::string> commands;
  std::vector<std::string> default_set;  // permission names

  std::vector<std::string> permission_names() const;
};

struct PermissionCatalogue {
  std::vector<PluginPermissions> plugins;

  const PluginPermissions* find(std::string_view plugin) const;
};

// One resolved grant: `command` is the full "plugin:<plugin>|<command>" name.
struct CommandGrant {
  std::string window;
  std::string command;
};

// Which plugin commands each window may invoke. The product's table is empty.
struct ResolvedGrants {
  std::vector<CommandGrant> allowed;
  std::vector<CommandGrant> denied;

  bool allows(std::string_view window, std::string_view command) const;
};

// The shell's built-in plugins and the update facility.
PermissionCatalogue make_permission_catalogue();

}  // namespace velumo
