#include "core/bridge_message.h"

namespace velumo {

std::variant<BridgeCall, InvokeReply> decode_bridge_message(std::string_view message,
                                                            std::string_view caller_origin,
                                                            std::string_view page_origin) {
  // Judged before the message is read; the refusal names the command, so it waits for the parse.
  const bool own_origin = !caller_origin.empty() && caller_origin == page_origin;

  auto parsed = nlohmann::json::parse(message, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("command") || !parsed["command"].is_string()) {
    return InvokeReply::reject("Malformed bridge message");
  }
  BridgeCall call{parsed["command"].get<std::string>(),
                  parsed.contains("args") ? std::move(parsed["args"]) : nlohmann::json::object()};
  if (!own_origin) {
    return InvokeReply::reject("Command " + call.command + " not allowed on origin " +
                               std::string(caller_origin));
  }
  return call;
}

std::string encode_bridge_reply(const InvokeReply& reply) {
  const nlohmann::json body = {{"ok", reply.ok}, {"value", reply.value}};
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace velumo
