#include "platform/gtk/navigation_policy.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace velumo::platform::gtk {

namespace {

constexpr std::size_t kLoggedUrlLength = 200;

// One printable line, cut short: a data: address can be megabytes long.
std::string loggable(std::string_view url) {
  std::string line;
  for (char c : url.substr(0, kLoggedUrlLength)) {
    const auto u = static_cast<unsigned char>(c);
    line += (u < 0x20 || u == 0x7F) ? '?' : c;
  }
  if (url.size() > kLoggedUrlLength) line += "...";
  return line;
}

void open_in_browser(WebKitWebView* view, const char* uri) {
  GObjectPtr<GdkAppLaunchContext> launch(
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(view))));
  // Asynchronous, so a slow launcher never holds up the window.
  g_app_info_launch_default_for_uri_async(uri, G_APP_LAUNCH_CONTEXT(launch.get()), nullptr, nullptr,
                                          nullptr);
}

// Returns whether the window may load `action`'s address itself.
bool keep_or_send_elsewhere(WebKitWebView* view, const AppCore* core,
                            WebKitNavigationAction* action, bool new_window) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string_view url = uri != nullptr ? uri : "";
  switch (core->navigation(url)) {
    case Navigation::kStay:
      if (!new_window) return true;
      // A second window of the application's own pages is never opened.
      std::fprintf(stderr, "velumo-dashboard: refused to open a new window for %s\n",
                   loggable(url).c_str());
      return false;
    case Navigation::kBrowser:
      open_in_browser(view, uri);
      return false;
    case Navigation::kRefuse:
      std::fprintf(stderr, "velumo-dashboard: refused to open %s\n", loggable(url).c_str());
      return false;
  }
  return false;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer user_data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (keep_or_send_elsewhere(view, static_cast<const AppCore*>(user_data), action, new_window)) {
    return FALSE;  // WebKit's own handling: load it, or save it when it is a download
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer user_data) {
  keep_or_send_elsewhere(view, static_cast<const AppCore*>(user_data), action, true);
  return nullptr;  // no second view
}

}  // namespace

void connect_navigation_policy(WebKitWebView* view, const AppCore* core) {
  auto* data = const_cast<AppCore*>(core);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), data);
  g_signal_connect(view, "create", G_CALLBACK(on_create), data);
  // WebKit accepts drops by default and loads a dropped file or link in the view; the page has no
  // use for either.
  gtk_drag_dest_unset(GTK_WIDGET(view));
}

}  // namespace velumo::platform::gtk
