#include "platform/gtk/web_window.h"

#include <stdexcept>

#include "platform/gtk/app_menu.h"
#include "platform/gtk/engine_link.h"
#include "platform/gtk/navigation_policy.h"
#include "platform/gtk/page_dialogs.h"
#include "platform/gtk/script_bridge.h"

namespace velumo::platform::gtk {

namespace {

// What the page's view may do. The page is one dashboard of text, tables, tags and a ring chart
// served from the program itself, so most of what a browser offers stays off.
GObjectPtr<WebKitSettings> make_view_settings(bool developer_tools) {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  // The page opens the browser for the sign-in address after a request completes, which is no
  // longer a user gesture; the engine refuses everything but http and https anyway.
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);
  // Software rendering: the page needs no GPU, and without GPU compositing the web process holds
  // far less memory (measured with bench/startup under Xvfb: the whole tree from about 480 to
  // 400 MB RSS, 297 to 220 MB PSS). It also keeps the window clear of the GPU driver troubles
  // WebKit's GPU paths have on some workstations. The page's updates are small regions every few
  // seconds, which software paints at no measurable idle cost.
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
  webkit_settings_set_enable_developer_extras(settings.get(), developer_tools);
  return settings;
}

// Loads the page again in a view that may have gone meanwhile (held weakly).
gboolean reload_later(gpointer data) {
  auto* weak = static_cast<GWeakRef*>(data);
  if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(weak))) {
    webkit_web_view_reload(view);
    g_object_unref(view);
  }
  return G_SOURCE_REMOVE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer user_data) {
  const EngineLink& link = link_of(user_data);
  auto engine = link.engine.lock();
  if (!engine) return;
  PageProcessEnd end = PageProcessEnd::kEnded;
  if (reason == WEBKIT_WEB_PROCESS_CRASHED) end = PageProcessEnd::kCrashed;
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) end = PageProcessEnd::kMemoryLimit;
  const auto delay = engine->page_process_ended(link.window, end);
  if (delay.count() == 0) {
    webkit_web_view_reload(view);  // the address it had, so the operator's page stays
    return;
  }
  auto* weak = g_new0(GWeakRef, 1);
  g_weak_ref_init(weak, view);
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), reload_later, weak,
                     [](gpointer data) {
                       g_weak_ref_clear(static_cast<GWeakRef*>(data));
                       g_free(data);
                     });
}

}  // namespace

GObjectPtr<WebKitWebContext> make_web_context(const std::string& application_id) {
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), application_id.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), application_id.c_str(), nullptr));
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
  GObjectPtr<WebKitWebContext> context(
      webkit_web_context_new_with_website_data_manager(data.get()));
  if (!context) throw std::runtime_error("cannot create the web context");
  // One local page and no browsing: the smallest cache model fits. (Measured under Xvfb: no
  // change in memory against the default; kept because it states what this view does.)
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

GtkWindow* create_window(GtkApplication* app, WebKitWebContext* context, const WindowPlan& plan,
                         const LinkPtr& link) {
  const WindowConfig& config = plan.window;
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  GObjectPtr<WebKitSettings> settings(make_view_settings(plan.developer_tools));
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content.get(), "settings",
                                            settings.get(), nullptr));
  if (view == nullptr) throw std::runtime_error("cannot create the web view");

  GtkWidget* widget = gtk_application_window_new(app);
  if (widget == nullptr) throw std::runtime_error("cannot create window " + config.label);
  auto* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(config.width),
                              static_cast<int>(config.height));
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view));

  install_script_bridge(content.get(), view, link, plan);
  connect_page_dialogs(view, link);
  connect_link(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), link);
  connect_navigation_policy(view, link);
  if (!plan.accepts_drops) refuse_drops(view);
  add_window_actions(GTK_APPLICATION_WINDOW(widget));

  if (config.visible) {
    gtk_widget_show_all(widget);
    if (config.focus) gtk_window_present(window);
  }
  webkit_web_view_load_uri(view, plan.start_url.c_str());
  return window;
}

}  // namespace velumo::platform::gtk
