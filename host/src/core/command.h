#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velumo {

// The answer to one `invoke` from the page: resolve with `value`, or reject with it (a text).
struct InvokeReply {
  bool ok = false;
  nlohmann::json value;

  static InvokeReply resolve(nlohmann::json v) { return {true, std::move(v)}; }
  static InvokeReply reject(std::string text) { return {false, std::move(text)}; }
};

// The application's command handler: nullopt means "not handled", which the admission turns
// into the shell's "not found" rejection.
using CommandHandler =
    std::function<std::optional<InvokeReply>(std::string_view command, const nlohmann::json& args)>;

// A plugin of the shell: its commands are invoked as "plugin:<name>|<command>".
struct Plugin {
  std::string name;
  std::vector<std::string> commands;
  // Reads the plugin's configuration section from the application context when the
  // application is built; throws when the section is unusable.
  std::function<void(const nlohmann::json& config)> setup;
  std::function<InvokeReply(std::string_view command, const nlohmann::json& args)> handle;
};

}  // namespace velumo
