/*
 * Sends requests for a new window to the default browser instead of opening one. WebKit can ask
 * through "decide-policy" or through "create", so both handlers pass the navigation to hand_off()
 * and then turn the new view down.
 */
#include "platform/gtk/browser_handoff.h"

#include <gtk/gtk.h>

#include "core/external_url.h"
#include "platform/gtk/gobject_ptr.h"

namespace velumo::platform::gtk {

namespace {

void hand_off(WebKitWebView* view, WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  // A missing address or one that is_browser_url() rejects is dropped without a message to the
  // page.
  if (uri == nullptr || !is_browser_url(uri)) return;
  GObjectPtr<GdkAppLaunchContext> launch(
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(view))));
  // Asynchronous, so a slow launcher never holds up the window.
  g_app_info_launch_default_for_uri_async(uri, G_APP_LAUNCH_CONTEXT(launch.get()), nullptr, nullptr,
                                          nullptr);
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // FALSE leaves other decisions, such as navigation inside the view, to other handlers or
  // WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  hand_off(view, webkit_navigation_policy_decision_get_navigation_action(navigation));
  // Ignoring the decision stops the new window, and TRUE tells WebKit that it has been dealt with.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  hand_off(view, action);
  return nullptr;  // no second view
}

}  // namespace

void connect_browser_handoff(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace velumo::platform::gtk
