/*
 * Turns the engine's yes or no about an address into WebKit's terms. Both signal handlers ask
 * through may_load, which reaches the engine by the link's weak pointer and refuses once the
 * engine is gone. Handing an address to the desktop's browser is a separate step that asks nothing
 * here.
 */
#include "platform/gtk/navigation_policy.h"

#include <gtk/gtk.h>

#include "platform/gtk/gobject_ptr.h"

namespace velumo::platform::gtk {

namespace {

// Whether the view may load `action`'s address itself.
bool may_load(gpointer user_data, WebKitNavigationAction* action, bool new_window) {
  // The lock keeps the engine alive for the length of this call.
  auto engine = link_of(user_data).engine.lock();
  if (!engine) return false;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return engine->navigation_requested(uri != nullptr ? uri : "", new_window);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer user_data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Other decisions, such as those on a response, stay with WebKit's default.
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (may_load(user_data, action, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)) {
    return FALSE;  // WebKit's own handling: load it, or save it when it is a download
  }
  // TRUE tells WebKit the decision is made; without it the default handler would still run.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer user_data) {
  // The answer is dropped because null refuses the new view either way; the call only lets the
  // engine learn the address.
  may_load(user_data, action, true);
  return nullptr;  // no second view
}

}  // namespace

void connect_navigation_policy(WebKitWebView* view, const LinkPtr& link) {
  connect_link(view, "decide-policy", G_CALLBACK(on_decide_policy), link);
  connect_link(view, "create", G_CALLBACK(on_create), link);
}

void refuse_drops(WebKitWebView* view) { gtk_drag_dest_unset(GTK_WIDGET(view)); }

void launch_in_browser(const std::string& url) {
  GObjectPtr<GdkAppLaunchContext> launch(
      gdk_display_get_app_launch_context(gdk_display_get_default()));
  g_app_info_launch_default_for_uri_async(url.c_str(), G_APP_LAUNCH_CONTEXT(launch.get()), nullptr,
                                          nullptr, nullptr);
}

}  // namespace velumo::platform::gtk
