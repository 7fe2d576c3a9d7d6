#include "platform/gtk/script_bridge.h"

#include <nlohmann/json.hpp>

#include "core/bridge_script.h"
#include "platform/gtk/gobject_ptr.h"

namespace velumo::platform::gtk {

namespace {

struct Bridge {
  WebKitWebView* view;
  const AppCore* core;
  std::string window_label;
};

std::string origin_of(const char* uri) {
  if (uri == nullptr) return {};
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return {};
  std::string origin;
  if (g_uri_get_host(parsed) != nullptr) {
    origin = std::string(g_uri_get_scheme(parsed)) + "://" + g_uri_get_host(parsed);
    if (g_uri_get_port(parsed) != -1) origin += ":" + std::to_string(g_uri_get_port(parsed));
  }
  g_uri_unref(parsed);
  return origin;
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

  const std::string origin = origin_of(webkit_web_view_get_uri(bridge->view));
  if (origin != bridge->core->page_origin()) {
    send_reply(message, reply,
               InvokeReply::reject("Command " + command + " not allowed on origin " + origin));
    return TRUE;
  }
  send_reply(message, reply, bridge->core->invoke(bridge->window_label, command, args));
  return TRUE;
}

}  // namespace

void install_script_bridge(WebKitUserContentManager* content, WebKitWebView* view,
                           const AppCore* core, std::string window_label) {
  const std::string channel(kBridgeChannel);
  auto* bridge = new Bridge{view, core, std::move(window_label)};
  const std::string signal = "script-message-with-reply-received::" + channel;
  g_signal_connect_data(
      content, signal.c_str(), G_CALLBACK(on_message), bridge,
      [](gpointer data, GClosure*) { delete static_cast<Bridge*>(data); }, GConnectFlags{});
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
