#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "core/command.h"

namespace velumo {

// One call of the page's bridge: what `invoke(command, args)` posted.
struct BridgeCall {
  std::string command;
  nlohmann::json args;  // an empty object when the page sent none
};

// The largest bridge message read, and its deepest nesting of arrays and objects. The page's
// calls are a command name and a few arguments; anything near these is not one of them.
inline constexpr std::size_t kBridgeMessageLimit = 64 * 1024;
inline constexpr std::size_t kBridgeDepthLimit = 32;

// Decodes one message of the bridge channel, as every backend receives it: `message` is the JSON
// text of what the page posted, `caller_origin` the origin of the document that posted it (empty
// when it has none) and `page_origin` the application's own. Returns the call, or the reply that
// refuses it, in this order:
//  - posted by a document of any other origin: "Commands not allowed on origin <origin>". Such a
//    message is never parsed: another page must never read the token, nor reach the parser;
//  - longer than kBridgeMessageLimit: "Bridge message too large";
//  - nested deeper than kBridgeDepthLimit: "Bridge message nested too deeply";
//  - not a JSON object with a text `command`: "Malformed bridge message".
std::variant<BridgeCall, InvokeReply> decode_bridge_message(std::string_view message,
                                                            std::string_view caller_origin,
                                                            std::string_view page_origin);

// The JSON text that settles the page's promise: {"ok": <bool>, "value": <value>}. A text that is
// not valid UTF-8 gets U+FFFD in place of its bad bytes, so every reply can be sent.
std::string encode_bridge_reply(const InvokeReply& reply);

}  // namespace velumo
