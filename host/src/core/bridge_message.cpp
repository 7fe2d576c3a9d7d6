#include "core/bridge_message.h"

namespace velumo {

namespace {

// Whether the arrays and objects of a JSON text nest deeper than `limit`, counted without
// parsing it (brackets inside strings do not count). Text that is not JSON gives some answer;
// the parser then refuses it anyway.
bool nests_deeper_than(std::string_view json, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : json) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

std::variant<BridgeCall, InvokeReply> decode_bridge_message(std::string_view message,
                                                            std::string_view caller_origin,
                                                            std::string_view page_origin) {
  if (caller_origin.empty() || caller_origin != page_origin) {
    return InvokeReply::reject("Commands not allowed on origin " + std::string(caller_origin));
  }
  if (message.size() > kBridgeMessageLimit) return InvokeReply::reject("Bridge message too large");
  if (nests_deeper_than(message, kBridgeDepthLimit)) {
    return InvokeReply::reject("Bridge message nested too deeply");
  }

  auto parsed = nlohmann::json::parse(message, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("command") || !parsed["command"].is_string()) {
    return InvokeReply::reject("Malformed bridge message");
  }
  return BridgeCall{parsed["command"].get<std::string>(),
                    parsed.contains("args") ? std::move(parsed["args"]) : nlohmann::json::object()};
}

std::string encode_bridge_reply(const InvokeReply& reply) {
  const nlohmann::json body = {{"ok", reply.ok}, {"value", reply.value}};
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace velumo
