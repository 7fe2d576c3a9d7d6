#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_builder.h"
#include "core/desktop_notification.h"
#include "core/page_dialog.h"
#include "core/page_recovery.h"

// The seam between the platform-neutral host and one window shell backend. The engine makes every
// decision; a backend translates its toolkit's calls into the engine's events and implements the
// hooks, which are the platform's whole job. Each backend lives in its own folder (gtk/ here; a
// Cocoa one would sit beside it), and one that leaves a hook out does not compile.
namespace velumo::platform {

// The toolkit's object for one exchange with the page (a scheme request, a script message with
// its reply, a script dialog), handed back untouched to the hook that answers it. The engine
// answers every exchange before the event that brought it returns, so `native` may point at a
// backend's object on the stack.
struct AssetExchange {
  void* native = nullptr;
};
struct BridgeExchange {
  void* native = nullptr;
};
struct DialogExchange {
  void* native = nullptr;
};

// Owned through a std::shared_ptr (build_application makes it one): the backend's toolkit
// callbacks hold it weakly, so a callback that comes while the process ends finds it gone instead
// of freed.
class Engine : public std::enable_shared_from_this<Engine> {
 public:
  virtual ~Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Sets the application up: unless another instance of it runs in this session, the shell's
  // runtime, the default menu and the windows of the window list. Throws std::runtime_error (from
  // the hooks) when a window or web view cannot be created.
  void start();
  // Runs the event loop on the calling (main) thread until the last window closes or the operator
  // quits; returns the process exit status.
  int run();

  // ---- Events: what the backend's toolkit asked for; the engine decides and answers through
  // ---- the hooks. Called on the main thread.

  // The application was launched again in this session: its main window comes to the front.
  void activated();
  // A request of the asset scheme for `uri`; answered through serve_asset.
  void asset_requested(std::string_view uri, AssetExchange exchange);
  // A message posted to the bridge channel: `message` is its JSON text, `caller` the address of
  // the document that posted it (the committed document, not one still loading). Answered
  // through deliver_bridge_reply.
  void bridge_message(std::string_view window, std::string_view message, std::string_view caller,
                      BridgeExchange exchange);
  // A navigation of a window's view, or its request for a new browsing context (`new_window`).
  // Returns whether the view may load it; the engine has handed it to the browser or logged the
  // refusal otherwise.
  bool navigation_requested(std::string_view url, bool new_window);
  // A page dialog of a window. Returns false for the kinds the web view keeps drawing itself;
  // otherwise the box is shown through show_dialog.
  bool dialog_requested(std::string_view window, PageDialogKind kind, std::string_view text,
                        DialogExchange exchange);
  // Where a page-started download with the suggested name is saved: a file claimed for it in the
  // download folder (see reserve_download_file); "" cancels the download, with a line on standard
  // error that says why.
  std::string download_destination(std::string_view suggested);
  // A click on a notification shown through show_notification, with the window and page it
  // carried. Those come back through the desktop's notification service, so they are checked:
  // for a window of this application and a page of the page's router, the window comes to the
  // front and the result is the script the backend runs in that window's page to open the page
  // ("" when the page stays as it is). Otherwise "" and a line on standard error.
  std::string notification_activated(std::string_view window, std::string_view page);
  // The web engine's process behind a window's page went away (a crash, or the system ended it),
  // leaving the window empty. Returns how long the backend waits before it loads the window's
  // page again (see PageRecovery); a line on standard error says what happened.
  std::chrono::milliseconds page_process_ended(std::string_view window, PageProcessEnd reason);

  const AppCore& core() const { return *core_; }

 protected:
  explicit Engine(std::shared_ptr<const AppCore> core);

 private:
  // ---- Hooks: the platform's whole job. ----

  // Start-up, in this order. False when the application already runs in this session: that
  // instance has been asked to show itself (its activated()) and this one sets nothing up.
  virtual bool is_primary_instance() = 0;
  // The runtime every window shares: application name, window icon, persistent web storage, the
  // asset scheme when plan.serve_assets, page-started downloads (download_destination), and
  // relaunches (activated).
  virtual void prepare(const ShellPlan& plan) = 0;
  virtual void install_menu(const MenuBar& menu) = 0;
  // A window with its web view: bridge script and channel (bridge_message), page dialogs
  // (dialog_requested), navigation policy (navigation_requested), then the start page. Throws
  // std::runtime_error when it cannot be created.
  virtual void open_window(const WindowPlan& plan) = 0;
  // Brings a window to the front; nothing when it is gone.
  virtual void present_window(std::string_view label) = 0;
  virtual int run_event_loop() = 0;

  // Answers a request of the asset scheme: status, headers and body, or a load failure.
  virtual void serve_asset(AssetExchange exchange, AssetReply reply) = 0;
  // Settles the page's promise with the reply's JSON text ({"ok": ..., "value": ...}).
  virtual void deliver_bridge_reply(BridgeExchange exchange, std::string_view reply_json) = 0;
  // Shows the modal box over the window and answers the page when it is closed.
  virtual void show_dialog(DialogExchange exchange, const DialogSpec& dialog) = 0;
  // Hands an http or https address to the default web browser, without waiting for it.
  virtual void open_in_browser(std::string_view url) = 0;
  // The user's download folder, where page-started downloads are saved.
  virtual std::string download_folder() = 0;
  // Hands a notification to the desktop's notification service: its title as plain text (never
  // read as markup), replacing the one still shown under the same id, and a click that comes back
  // as notification_activated(window, page). False when the desktop has no such service.
  virtual bool show_notification(const DesktopNotification& notification) = 0;

  std::shared_ptr<const AppCore> core_;
  std::vector<WindowConfig> windows_;  // the windows opened, the main one first
  std::map<std::string, PageRecovery, std::less<>> recoveries_;  // by window label
};

// Builds the application of the backend this program is linked with, and starts it. Throws
// std::runtime_error when the display, a window, a web view or a plugin cannot be set up.
std::shared_ptr<Engine> build_application(std::shared_ptr<const AppCore> core);

}  // namespace velumo::platform
