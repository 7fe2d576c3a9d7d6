// The Linux window shell: GTK 3 and WebKitGTK 4.1.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdexcept>
#include <string>

#include "platform/gtk/app_menu.h"
#include "platform/gtk/asset_scheme.h"
#include "platform/gtk/downloads.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/navigation_policy.h"
#include "platform/gtk/page_dialogs.h"
#include "platform/gtk/script_bridge.h"
#include "platform/shell.h"

namespace velumo::platform {

namespace {

using gtk::GCharPtr;
using gtk::GObjectPtr;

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

class GtkApplicationShell final : public Application {
 public:
  explicit GtkApplicationShell(std::shared_ptr<const AppCore> core) : core_(std::move(core)) {
    // The page's script runs for milliseconds every few seconds: JavaScriptCore's optimizing
    // compilers (DFG and FTL) only spend CPU and memory on it (measured: a third less idle CPU
    // and 8 MB less in the web process without them, start-up unchanged). The web process
    // reads its JavaScriptCore options from the environment it inherits, so this is set before
    // anything starts one, and before GTK starts threads; a value already set is left alone.
    g_setenv("JSC_useDFGJIT", "false", FALSE);
    if (!gtk_init_check(nullptr, nullptr)) {
      throw std::runtime_error("cannot open the display (GTK could not be initialised)");
    }
    const auto& identity = core_->context().config.identity;
    // One instance per session: registering on the session bus makes a second launch a remote of
    // the first, whose run() only asks the first to present its window (on_activate) and ends.
    // Without a session bus GLib registers nothing and every launch runs on its own.
    app_.reset(
        gtk_application_new(identity.bundle_identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    if (!app_) throw std::runtime_error("cannot create the application object");
    g_signal_connect(app_.get(), "activate", G_CALLBACK(on_activate), this);
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(app_.get()), nullptr, &error)) {
      std::string message = error != nullptr ? error->message : "unknown error";
      g_clear_error(&error);
      throw std::runtime_error("cannot register the application: " + message);
    }
    if (g_application_get_is_remote(G_APPLICATION(app_.get()))) return;
    g_set_application_name(identity.product_name.c_str());
    set_window_icons(identity.bundle_identifier);
    if (core_->default_menu()) gtk::install_default_menu(app_.get(), identity);

    web_context_ = make_web_context();
    for (const auto& window : core_->context().config.windows) {
      if (window.create) create_window(window);
    }
  }

  ~GtkApplicationShell() override {
    if (main_window_ != nullptr) {
      g_object_remove_weak_pointer(G_OBJECT(main_window_),
                                   reinterpret_cast<gpointer*>(&main_window_));
    }
  }

  int run() override { return g_application_run(G_APPLICATION(app_.get()), 0, nullptr); }

 private:
  // The page's storage (local storage among it) lives in per-user folders named after the
  // bundle identifier, so it survives restarts.
  GObjectPtr<WebKitWebContext> make_web_context() {
    const auto& id = core_->context().config.identity.bundle_identifier;
    GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
    GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
    GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
    GObjectPtr<WebKitWebContext> context(
        webkit_web_context_new_with_website_data_manager(data.get()));
    if (!context) throw std::runtime_error("cannot create the web context");
    // One local page and no browsing: the smallest cache model fits. (Measured under Xvfb: no
    // change in memory against the default; kept because it states what this view does.)
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    if (!core_->context().config.build.use_dev_server) {
      gtk::register_asset_scheme(context.get(), core_.get());
    }
    gtk::connect_downloads(context.get());
    return context;
  }

  // What the page's view may do. The page is one dashboard of text, tables, tags and a ring
  // chart served from the program itself, so most of what a browser offers stays off.
  GObjectPtr<WebKitSettings> make_view_settings() const {
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    // The page opens the browser for the sign-in address after a request completes, which is
    // no longer a user gesture; the hand-off refuses everything but http and https anyway.
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);
    // Software rendering: the page needs no GPU, and without GPU compositing the web process
    // holds far less memory (measured with bench/startup under Xvfb: the whole tree from about
    // 480 to 400 MB RSS, 297 to 220 MB PSS). It also keeps the window clear of the GPU driver
    // troubles WebKit's GPU paths have on some workstations. The page's updates are small
    // regions every few seconds, which software paints at no measurable idle cost.
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Features the page never uses. (No measurable memory change; less that can go wrong.)
    webkit_settings_set_enable_webgl(settings.get(), FALSE);
    webkit_settings_set_enable_media(settings.get(), FALSE);
    webkit_settings_set_enable_mediasource(settings.get(), FALSE);
    webkit_settings_set_enable_media_stream(settings.get(), FALSE);
    webkit_settings_set_enable_media_capabilities(settings.get(), FALSE);
    webkit_settings_set_enable_encrypted_media(settings.get(), FALSE);
    webkit_settings_set_enable_webaudio(settings.get(), FALSE);
    webkit_settings_set_enable_webrtc(settings.get(), FALSE);
    // The window never leaves its page, so there is nothing to go back to.
    webkit_settings_set_enable_page_cache(settings.get(), FALSE);
    // The web inspector only in development builds.
    webkit_settings_set_enable_developer_extras(settings.get(),
                                                core_->context().config.build.use_dev_server);
    return settings;
  }

  void create_window(const WindowConfig& config) {
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    GObjectPtr<WebKitSettings> settings(make_view_settings());

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                              web_context_.get(), "user-content-manager",
                                              content.get(), "settings", settings.get(), nullptr));
    if (view == nullptr) throw std::runtime_error("cannot create the web view");

    GtkWidget* widget = gtk_application_window_new(app_.get());
    if (widget == nullptr) throw std::runtime_error("cannot create window " + config.label);
    auto* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(config.width),
                                static_cast<int>(config.height));
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_decorated(window, config.decorations);
    if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view));

    gtk::install_script_bridge(content.get(), view, core_.get(), config.label);
    gtk::connect_page_dialogs(view, window);
    gtk::connect_navigation_policy(view, core_.get());
    gtk::add_window_actions(GTK_APPLICATION_WINDOW(widget), view);

    if (config.visible) {
      gtk_widget_show_all(widget);
      if (config.focus) gtk_window_present(window);
    }
    if (main_window_ == nullptr) {
      main_window_ = window;
      g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&main_window_));
    }
    webkit_web_view_load_uri(view, core_->start_url().c_str());
  }

  static void on_activate(GApplication*, gpointer self) {
    auto* shell = static_cast<GtkApplicationShell*>(self);
    if (shell->main_window_ != nullptr) gtk_window_present(shell->main_window_);
  }

  std::shared_ptr<const AppCore> core_;
  GObjectPtr<GtkApplication> app_;
  GObjectPtr<WebKitWebContext> web_context_;
  GtkWindow* main_window_ = nullptr;
};

}  // namespace

std::unique_ptr<Application> build_application(std::shared_ptr<const AppCore> core) {
  return std::make_unique<GtkApplicationShell>(std::move(core));
}

}  // namespace velumo::platform
