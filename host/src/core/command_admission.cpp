/*
 * Routes one command name to a plugin, to the notification request or to the application's
 * handler, and always comes back with a reply.
 */
#include "core/command_admission.h"

#include <algorithm>
#include <string>

namespace velumo {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

InvokeReply not_found(std::string_view command) {
  return InvokeReply::reject("Command " + std::string(command) + " not found");
}

}  // namespace

InvokeReply admit_command(const ResolvedGrants& grants, std::span<const Plugin> plugins,
                          const CommandHandler& handler, std::string_view window,
                          std::string_view command, const nlohmann::json& args,
                          const NotificationSink& notify) {
  const auto bar = command.find('|');
  if (command.starts_with(kPluginPrefix) && bar != std::string_view::npos) {
    // Grants are checked before the plugin is looked up, so an ungranted name gets the same
    // refusal whether or not the plugin exists.
    if (!grants.allows(window, command)) {
      return InvokeReply::reject("Command " + std::string(command) + " not allowed by ACL");
    }
    // For "plugin:updater|check" the bar is at 14 and the prefix is 7 long, which leaves the 7
    // characters "updater".
    const auto plugin_name = command.substr(kPluginPrefix.size(), bar - kPluginPrefix.size());
    const auto plugin_command = command.substr(bar + 1);
    for (const auto& plugin : plugins) {
      if (plugin.name != plugin_name) continue;
      if (std::find(plugin.commands.begin(), plugin.commands.end(), plugin_command) ==
          plugin.commands.end()) {
        // The first plugin of that name decides; a later one with the same name is not tried.
        break;
      }
      return plugin.handle(plugin_command, args);
    }
    return not_found(command);
  }
  // Comes before the handler, which therefore never sees this name.
  if (command == kNotifyCommand) return answer_notification_request(window, args, notify);
  if (handler) {
    if (auto reply = handler(command, args)) return std::move(*reply);
  }
  return not_found(command);
}

}  // namespace velumo
