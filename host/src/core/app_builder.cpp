#include "core/app_builder.h"

#include <stdexcept>

#include "core/bridge_script.h"
#include "core/command_admission.h"

namespace velumo {

AppCore::AppCore(AppBuilder builder, AppContext context)
    : context_(std::move(context)),
      default_menu_(builder.default_menu),
      plugins_(std::move(builder.plugins)),
      command_handler_(std::move(builder.command_handler)) {
  for (auto& plugin : plugins_) {
    if (!plugin.setup) continue;
    const auto& sections = context_.config.plugins;
    if (!sections.contains(plugin.name)) {
      throw std::runtime_error("plugin " + plugin.name + " has no configuration in the context");
    }
    try {
      plugin.setup(sections.at(plugin.name));
    } catch (const std::exception& e) {
      throw std::runtime_error("plugin " + plugin.name + ": " + e.what());
    }
  }
}

InvokeReply AppCore::invoke(std::string_view caller, std::string_view window,
                            std::string_view command, const nlohmann::json& args) const {
  const std::string origin = origin_of(caller);
  if (origin.empty() || origin != page_origin()) {
    return InvokeReply::reject("Command " + std::string(command) + " not allowed on origin " +
                               origin);
  }
  return admit_command(context_.grants, plugins_, command_handler_, window, command, args);
}

AssetResponse AppCore::serve_asset(std::string_view request_path) const {
  return lookup_asset(*context_.assets, context_.config.csp, request_path);
}

std::string AppCore::bridge_script() const { return compose_bridge_script(context_.script_apis); }

std::string AppCore::page_origin() const {
  if (context_.config.build.use_dev_server) return origin_of(context_.config.build.dev_url);
  return std::string(kAssetScheme) + "://" + std::string(kAssetHost);
}

Navigation AppCore::navigation(std::string_view url) const {
  return judge_navigation(page_origin(), url);
}

std::string AppCore::start_url() const {
  const auto& window = context_.config.windows.front();
  return page_origin() + "/" + (context_.config.build.use_dev_server ? "" : window.url);
}

}  // namespace velumo
