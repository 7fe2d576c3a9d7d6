#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "core/shell_plan.h"
#include "platform/gtk/engine_link.h"

namespace velumo::platform::gtk {

// One script message and the reply that settles the page's promise.
struct BridgeMessage {
  JSCValue* message;
  WebKitScriptMessageReply* reply;
};

// Installs the plan's bridge script before any page script and passes the messages of its
// channel to the engine (bridge_message) with the address of the document that runs in the view.
void install_script_bridge(WebKitUserContentManager* content, WebKitWebView* view,
                           const LinkPtr& link, const WindowPlan& plan);

void send_bridge_reply(const BridgeMessage& exchange, std::string_view reply_json);

}  // namespace velumo::platform::gtk
