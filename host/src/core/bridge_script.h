#pragma once

#include <span>
#include <string>
#include <string_view>

namespace velumo {

// The page's global bridge object and the script message channel behind it. Both WebKitGTK
// and WKWebView expose the channel as window.webkit.messageHandlers.<name>.
inline constexpr std::string_view kBridgeGlobal = "__VELUMO_HOST__";
inline constexpr std::string_view kBridgeChannel = "velumoIpc";

// The core bridge API: api.invoke(command, args) -> Promise. The host answers each message with
// {ok, value}; the promise resolves with value, or rejects with it (the error text itself, not
// an Error object, so the page sees exactly the host's text).
std::string core_bridge_api();

// One script, run before any page script in the top frame: builds the API object from the
// fragments and installs it frozen, non-writable and non-configurable as the global.
std::string compose_bridge_script(std::span<const std::string> api_fragments);

}  // namespace velumo
