#pragma once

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

// Decodes one message of the bridge channel, as every backend receives it: `message` is the JSON
// text of what the page posted, `caller_origin` the origin of the document that posted it (empty
// when it has none) and `page_origin` the application's own. Returns the call, or the reply that
// refuses it:
//  - not a JSON object with a text `command`: "Malformed bridge message";
//  - posted by a document of any other origin: "Command <name> not allowed on origin <origin>",
//    because another page must never read the token.
std::variant<BridgeCall, InvokeReply> decode_bridge_message(std::string_view message,
                                                            std::string_view caller_origin,
                                                            std::string_view page_origin);

// The JSON text that settles the page's promise: {"ok": <bool>, "value": <value>}. A text that is
// not valid UTF-8 gets U+FFFD in place of its bad bytes, so every reply can be sent.
std::string encode_bridge_reply(const InvokeReply& reply);

}  // namespace velumo
