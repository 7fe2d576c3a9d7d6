/*
 * Carries JSON between a page's script and the engine. The load handler notes the committed
 * address in the link, and the message handler passes that address on with each message, so both
 * must be connected with the same link. A reply goes back through the message and reply object the
 * engine was handed.
 */
#include "platform/gtk/script_bridge.h"

#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace velumo::platform::gtk {

namespace {

// Not webkit_web_view_get_uri() when a message comes: that switches to the next address as soon
// as a load starts, while the old document still runs.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer user_data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  link_of(user_data).committed_uri = uri != nullptr ? uri : "";
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer user_data) {
  const EngineLink& link = link_of(user_data);
  auto engine = link.engine.lock();
  if (!engine) return FALSE;  // unanswered: WebKit rejects the page's promise
  GCharPtr json_text(jsc_value_to_json(message, 0));
  // Lives on this stack frame, so the pointer handed to the engine is good only until on_message
  // returns.
  BridgeMessage exchange{message, reply};
  engine->bridge_message(link.window, json_text ? json_text.get() : "", link.committed_uri,
                         BridgeExchange{&exchange});
  return TRUE;
}

}  // namespace

void install_script_bridge(WebKitUserContentManager* content, WebKitWebView* view,
                           const LinkPtr& link, const WindowPlan& plan) {
  // The channel is the signal's detail: for a channel named "x" the handler runs only for messages
  // posted to "x".
  const std::string signal = "script-message-with-reply-received::" + plan.bridge_channel;
  connect_link(content, signal.c_str(), G_CALLBACK(on_message), link);
  connect_link(view, "load-changed", G_CALLBACK(on_load_changed), link);
  // Registered after the signal is connected, so no message can arrive before there is a handler
  // for it.
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, plan.bridge_channel.c_str(), nullptr);
  WebKitUserScript* script =
      webkit_user_script_new(plan.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The content manager holds its own reference to the script.
  webkit_user_script_unref(script);
}

// The view may lack a terminating null, hence the copy; the value is made in the message's own
// JavaScript context.
void send_bridge_reply(const BridgeMessage& exchange, std::string_view reply_json) {
  const std::string text(reply_json);
  GObjectPtr<JSCValue> value(
      jsc_value_new_from_json(jsc_value_get_context(exchange.message), text.c_str()));
  webkit_script_message_reply_return_value(exchange.reply, value.get());
}

}  // namespace velumo::platform::gtk
