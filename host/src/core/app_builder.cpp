/*
 * Turns the builder's parts and the finished context into the answers a platform backend needs.
 * The constructor sets the plugins up; after that the const methods only read the stored state.
 * Bridge messages, navigations and window addresses all depend on page_origin(), so the page that
 * is loaded and the page that may send commands share one origin.
 */
#include "core/app_builder.h"

#include <stdexcept>

#include "core/bridge_message.h"
#include "core/bridge_script.h"
#include "core/command_admission.h"
#include "core/page_origin.h"

namespace velumo {

AppCore::AppCore(AppBuilder builder, AppContext context)
    : context_(std::move(context)),
      default_menu_(builder.default_menu),
      plugins_(std::move(builder.plugins)),
      command_handler_(std::move(builder.command_handler)) {
  // Plugins are set up in the order they were added; one without a setup function needs no
  // section. The first failure leaves the constructor, so no half-built AppCore exists.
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

InvokeReply AppCore::answer_bridge_message(std::string_view message, std::string_view caller,
                                           std::string_view window,
                                           const NotificationSink& notify) const {
  auto decoded = decode_bridge_message(message, origin_of(caller), page_origin());
  // A refused message ends here and never reaches command admission.
  if (auto* refusal = std::get_if<InvokeReply>(&decoded)) return std::move(*refusal);
  const auto& call = std::get<BridgeCall>(decoded);
  return admit_command(context_.grants, plugins_, command_handler_, window, call.command,
                       call.args, notify);
}

AssetReply AppCore::answer_asset_request(std::string_view uri) const {
  // The namespace is spelled out because the member of the same name hides the free function. The
  // assets pointer must not be null.
  return velumo::answer_asset_request(*context_.assets, context_.config.csp, uri);
}

NavigationDecision AppCore::decide_navigation(std::string_view url, bool new_window) const {
  return velumo::decide_navigation(page_origin(), url, new_window);
}

std::string AppCore::page_origin() const {
  // The development address is cut to its origin, so a path in it does not affect comparisons.
  if (context_.config.build.use_dev_server) return origin_of(context_.config.build.dev_url);
  return std::string(kAssetScheme) + "://" + std::string(kAssetHost);
}

ShellPlan AppCore::shell_plan() const {
  const auto& identity = context_.config.identity;
  return {identity.product_name, identity.bundle_identifier, !context_.config.build.use_dev_server};
}

std::optional<MenuBar> AppCore::menu_bar() const {
  if (!default_menu_) return std::nullopt;
  return default_menu_bar(context_.config.identity);
}

std::vector<WindowPlan> AppCore::window_plans() const {
  const bool dev = context_.config.build.use_dev_server;
  const std::string script = compose_bridge_script(context_.script_apis);
  std::vector<WindowPlan> plans;
  for (const auto& window : context_.config.windows) {
    if (!window.create) continue;
    plans.push_back({
        .window = window,
        .start_url = page_origin() + "/" + (dev ? "" : window.url),
        .bridge_script = script,
        .bridge_channel = std::string(kBridgeChannel),
        .developer_tools = dev,
    });
  }
  return plans;
}

}  // namespace velumo
