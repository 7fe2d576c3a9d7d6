/*
 * Connects the toolkit's events to the decisions of AppCore and passes the results to the
 * backend's private hooks. start() has to come first: it fills windows_, which later serves to
 * find the main window, dialog titles and the windows a notification click may name. Asset and
 * bridge exchanges are answered before their event returns, and recoveries_ keeps a separate
 * restart history for each window label.
 */
#include "platform/engine.h"

#include <algorithm>
#include <cstdio>

#include "core/bridge_message.h"
#include "core/download_file.h"

namespace velumo::platform {

Engine::Engine(std::shared_ptr<const AppCore> core) : core_(std::move(core)) {}

void Engine::start() {
  if (!is_primary_instance()) return;
  prepare(core_->shell_plan());
  if (auto menu = core_->menu_bar()) install_menu(*menu);
  for (const auto& plan : core_->window_plans()) {
    // Recorded before the hook runs, so an event raised from inside open_window already finds the
    // label and title.
    windows_.push_back(plan.window);
    open_window(plan);
  }
}

int Engine::run() { return run_event_loop(); }

void Engine::activated() {
  // A secondary instance never fills windows_, so this does nothing there.
  if (!windows_.empty()) present_window(windows_.front().label);
}

void Engine::asset_requested(std::string_view uri, AssetExchange exchange) {
  serve_asset(exchange, core_->answer_asset_request(uri));
}

void Engine::bridge_message(std::string_view window, std::string_view message,
                            std::string_view caller, BridgeExchange exchange) {
  // The hook's result goes back into answer_bridge_message, so the page's reply can say whether
  // the notification was shown.
  const NotificationSink notify = [this](const DesktopNotification& notification) {
    return show_notification(notification);
  };
  deliver_bridge_reply(
      exchange, encode_bridge_reply(core_->answer_bridge_message(message, caller, window, notify)));
}

bool Engine::navigation_requested(std::string_view url, bool new_window) {
  const auto decision = core_->decide_navigation(url, new_window);
  if (decision.open_in_browser) open_in_browser(url);
  if (!decision.refusal.empty()) std::fprintf(stderr, "%s\n", decision.refusal.c_str());
  return decision.load;
}

bool Engine::dialog_requested(std::string_view window, PageDialogKind kind, std::string_view text,
                              DialogExchange exchange) {
  // Stays empty when no opened window has this label.
  std::string_view title;
  for (const auto& config : windows_) {
    if (config.label == window) title = config.title;
  }
  const auto dialog = plan_page_dialog(kind, text, window, title);
  if (!dialog) return false;
  show_dialog(exchange, *dialog);
  return true;
}

std::string Engine::download_destination(std::string_view suggested) {
  auto reserved = reserve_download_file(download_folder(), suggested);
  if (!reserved.error.empty()) {
    std::fprintf(stderr, "%s: %s\n", std::string(kPackageName).c_str(), reserved.error.c_str());
  }
  // A member of a local object is not moved implicitly on return, so the move is spelled out to
  // avoid a copy.
  return std::move(reserved.path);
}

std::string Engine::notification_activated(std::string_view window, std::string_view page) {
  const bool known_window = std::any_of(windows_.begin(), windows_.end(),
                                        [&](const WindowConfig& w) { return w.label == window; });
  // No script means an unknown page, while an empty page gives an empty script and is accepted.
  // Both checks come before present_window, so a refused click does not raise a window.
  auto script = show_page_script(page);
  if (!known_window || !script) {
    // Neither text is printed: both came from outside the program.
    std::fprintf(stderr, "%s: refused a notification click for an unknown window or page\n",
                 std::string(kPackageName).c_str());
    return {};
  }
  present_window(window);
  return std::move(*script);
}

std::chrono::milliseconds Engine::page_process_ended(std::string_view window,
                                                     PageProcessEnd reason) {
  // The map's std::less<> lets a string_view be looked up directly; a std::string key is built
  // only for the first end of a label.
  auto found = recoveries_.find(window);
  if (found == recoveries_.end())
    found = recoveries_.emplace(std::string(window), PageRecovery{}).first;
  const auto delay = found->second.delay_after_end(PageRecovery::Clock::now());
  // Whole seconds are printed: 30000 ms becomes " in 30 s", and a zero delay adds nothing to the
  // line.
  const std::string when =
      delay.count() == 0 ? "" : " in " + std::to_string(delay.count() / 1000) + " s";
  std::fprintf(stderr, "%s: the web process of window %s %s; loading its page again%s\n",
               std::string(kPackageName).c_str(), std::string(window).c_str(),
               std::string(describe_page_process_end(reason)).c_str(), when.c_str());
  return delay;
}

}  // namespace velumo::platform
