// The Linux backend: GTK 3 and WebKitGTK 4.1. Glue only: every decision is the engine's.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <stdexcept>
#include <string>

#include "platform/engine.h"
#include "platform/gtk/app_menu.h"
#include "platform/gtk/asset_scheme.h"
#include "platform/gtk/downloads.h"
#include "platform/gtk/engine_link.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/navigation_policy.h"
#include "platform/gtk/notifications.h"
#include "platform/gtk/page_dialogs.h"
#include "platform/gtk/script_bridge.h"
#include "platform/gtk/web_window.h"

namespace velumo::platform {

namespace {

using gtk::GObjectPtr;
using gtk::LinkPtr;

// Gives windows the icon that the package puts in the icon theme under the application id (as
// its desktop entry names it); without it installed, windows carry none. Not
// gtk_window_set_default_icon_name(): GDK then sends every size the theme has in one X request
// and drops the whole list once it does not fit (the 256-pixel image alone fills most of it).
void set_window_icons(const std::string& name) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (!gtk_icon_theme_has_icon(theme, name.c_str())) return;
  GList* icons = nullptr;
  for (const int size : {16, 24, 32, 48, 64, 128}) {
    GdkPixbuf* icon =
        gtk_icon_theme_load_icon(theme, name.c_str(), size, GTK_ICON_LOOKUP_FORCE_SIZE, nullptr);
    if (icon != nullptr) icons = g_list_append(icons, icon);
  }
  gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
}

class GtkEngine final : public Engine {
 public:
  explicit GtkEngine(std::shared_ptr<const AppCore> core) : Engine(std::move(core)) {
    // The page's script runs for milliseconds every few seconds: JavaScriptCore's optimizing
    // compilers (DFG and FTL) only spend CPU and memory on it (measured: a third less idle CPU
    // and 8 MB less in the web process without them, start-up unchanged). The web process
    // reads its JavaScriptCore options from the environment it inherits, so this is set before
    // anything starts one, and before GTK starts threads; a value already set is left alone.
    g_setenv("JSC_useDFGJIT", "false", FALSE);
    // The page is drawn in software, so WebKit's DMA-BUF path to the window only adds its
    // buffers (measured with bench/startup: about 4 MB less in the tree without it, start-up
    // and idle CPU unchanged). Read by WebKit when the first view is made; left alone if set.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    if (!gtk_init_check(nullptr, nullptr)) {
      throw std::runtime_error("cannot open the display (GTK could not be initialised)");
    }
    // One instance per session: registering on the session bus makes a second launch a remote of
    // the first, whose run() only asks the first to present its window (activated) and ends.
    // Without a session bus GLib registers nothing and every launch runs on its own.
    const auto& id = this->core().context().config.identity.bundle_identifier;
    app_.reset(gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    if (!app_) throw std::runtime_error("cannot create the application object");
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(app_.get()), nullptr, &error)) {
      std::string message = error != nullptr ? error->message : "unknown error";
      g_clear_error(&error);
      throw std::runtime_error("cannot register the application: " + message);
    }
  }

  ~GtkEngine() override { close_windows(); }

 private:
  LinkPtr link(std::string window = {}) {
    return std::make_shared<gtk::EngineLink>(
        gtk::EngineLink{weak_from_this(), std::move(window), std::string()});
  }

  bool is_primary_instance() override {
    return !g_application_get_is_remote(G_APPLICATION(app_.get()));
  }

  void prepare(const ShellPlan& plan) override {
    g_set_application_name(plan.application_name.c_str());
    set_window_icons(plan.application_id);
    gtk::connect_link(app_.get(), "activate", G_CALLBACK(on_activate), link());
    GObjectPtr<GSimpleAction> show_page(
        g_simple_action_new(gtk::kShowPageAction, G_VARIANT_TYPE("(ss)")));
    gtk::connect_link(show_page.get(), "activate", G_CALLBACK(on_show_page), link());
    g_action_map_add_action(G_ACTION_MAP(app_.get()), G_ACTION(show_page.get()));

    web_context_ = gtk::make_web_context(plan.application_id);
    if (plan.serve_assets) {
      gtk::register_asset_scheme(web_context_.get(), std::string(kAssetScheme), link());
    }
    gtk::connect_downloads(web_context_.get(), link());
  }

  void install_menu(const MenuBar& menu) override { gtk::install_menu(app_.get(), menu); }

  void open_window(const WindowPlan& plan) override {
    GtkWindow* window =
        gtk::create_window(app_.get(), web_context_.get(), plan, link(plan.window.label));
    auto [entry, added] = toplevels_.try_emplace(plan.window.label, window);
    if (added) {
      g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&entry->second));
    }
  }

  void present_window(std::string_view label) override {
    if (GtkWindow* window = window_for(label)) gtk_window_present(window);
  }

  int run_event_loop() override {
    const int status = g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
    close_windows();
    return status;
  }

  // The windows still open when the loop ends (the operator quit) go now, while this engine and
  // the core it holds still live: a message box answers its page as it goes with its window,
  // each view lets go of the callbacks that hold the engine, and WebKit finishes what their
  // going started. Left to the end of the process instead, they would outlive the engine.
  void close_windows() {
    for (auto& [label, window] : toplevels_) {
      if (window == nullptr) continue;
      GtkWindow* going = window;
      g_object_remove_weak_pointer(G_OBJECT(going), reinterpret_cast<gpointer*>(&window));
      window = nullptr;
      gtk_widget_destroy(GTK_WIDGET(going));
    }
    // Bounded: a source that keeps itself ready must not hold the process open.
    for (int turn = 0; turn < 1000 && g_main_context_pending(nullptr); ++turn) {
      g_main_context_iteration(nullptr, FALSE);
    }
  }

  void serve_asset(AssetExchange exchange, AssetReply reply) override {
    gtk::finish_asset_request(static_cast<WebKitURISchemeRequest*>(exchange.native),
                              std::move(reply));
  }

  void deliver_bridge_reply(BridgeExchange exchange, std::string_view reply_json) override {
    gtk::send_bridge_reply(*static_cast<const gtk::BridgeMessage*>(exchange.native), reply_json);
  }

  void show_dialog(DialogExchange exchange, const DialogSpec& dialog) override {
    gtk::show_message_box(window_for(dialog.window),
                          static_cast<WebKitScriptDialog*>(exchange.native), dialog);
  }

  void open_in_browser(std::string_view url) override { gtk::launch_in_browser(std::string(url)); }

  std::string download_folder() override { return gtk::user_download_folder(); }

  bool show_notification(const DesktopNotification& notification) override {
    return gtk::send_notification(app_.get(), notification);
  }

  GtkWindow* window_for(std::string_view label) const {
    const auto it = toplevels_.find(label);
    return it != toplevels_.end() ? it->second : nullptr;
  }

  static void on_activate(GApplication*, gpointer user_data) {
    if (auto engine = gtk::link_of(user_data).engine.lock()) engine->activated();
  }

  // A notification's click; the action's parameter type makes GLib refuse any other target.
  static void on_show_page(GSimpleAction*, GVariant* target, gpointer user_data) {
    auto engine = gtk::link_of(user_data).engine.lock();
    if (!engine) return;
    const char* window = nullptr;
    const char* page = nullptr;
    g_variant_get(target, "(&s&s)", &window, &page);
    const std::string script = engine->notification_activated(window, page);
    // Only this backend connects the action, so the engine is this class.
    const auto& self = static_cast<const GtkEngine&>(*engine);
    gtk::run_page_script(self.window_for(window), script);
  }

  GObjectPtr<GtkApplication> app_;
  GObjectPtr<WebKitWebContext> web_context_;
  // The windows opened, by label; each entry is cleared when its window goes.
  std::map<std::string, GtkWindow*, std::less<>> toplevels_;
};

}  // namespace

std::shared_ptr<Engine> build_application(std::shared_ptr<const AppCore> core) {
  auto engine = std::make_shared<GtkEngine>(std::move(core));
  engine->start();
  return engine;
}

}  // namespace velumo::platform
