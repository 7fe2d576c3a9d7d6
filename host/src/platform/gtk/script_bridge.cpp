#include "platform/gtk/script_bridge.h"

#include <nlohmann/json.hpp>

#include "core/bridge_script.h"
#include "platform/gtk/gobject_ptr.h"

namespace velumo::platform::gtk {

namespace {

struct Bridge {
  const AppCore* core;
  std::string window_label;
  // The address of the document that runs in the view. Not webkit_web_view_get_uri(): that
  // switches to the next address as soon as a load starts, while the old document still runs.
  std::string committed_uri;
};

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer user_data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  static_cast<Bridge*>(user_data)->committed_uri = uri != nullptr ? uri : "";
}

void send_reply(JSCValue* message, WebKitScriptMessageReply* reply, const InvokeReply& answer) {
  const nlohmann::json body = {{"ok", answer.ok}, {"value", answer.value}};
  const std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  GObjectPtr<JSCValue> value(jsc_value_new_from_json(jsc_value_get_context(message), text.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer user_data) {
  const auto* bridge = static_cast<const Bridge*>(user_data);
  GCharPtr json_text(jsc_value_to_json(message, 0));
  auto parsed = nlohmann::json::parse(json_text ? json_text.get() : "", nullptr, false);
  if (!parsed.is_object() || !parsed.contains("command") || !parsed["command"].is_string()) {
    send_reply(message, reply, InvokeReply::reject("Malformed bridge message"));
    return TRUE;
  }
  const auto command = parsed["command"].get<std::string>();
  const nlohmann::json args = parsed.contains("args") ? parsed["args"] : nlohmann::json::object();

  send_reply(message, reply,
             bridge->core->invoke(bridge->committed_uri, bridge->window_label, command, args));
  return TRUE;
}

}  // namespace

void install_script_bridge(WebKitUserContentManager* content, WebKitWebView* view,
                           const AppCore* core, std::string window_label) {
  const std::string channel(kBridgeChannel);
  // Owned by the content manager's handler; the view holds the content manager, so the bridge
  // outlives the view's own signal.
  auto* bridge = new Bridge{core, std::move(window_label), {}};
  const std::string signal = "script-message-with-reply-received::" + channel;
  g_signal_connect_data(
      content, signal.c_str(), G_CALLBACK(on_message), bridge,
      [](gpointer data, GClosure*) { delete static_cast<Bridge*>(data); }, GConnectFlags{});
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), bridge);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, channel.c_str(),
                                                                         nullptr);
  const std::string source = core->bridge_script();
  WebKitUserScript* raw =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, raw);
  webkit_user_script_unref(raw);
}

}  // namespace velumo::platform::gtk
