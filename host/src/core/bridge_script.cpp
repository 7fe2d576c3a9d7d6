/*
 * Builds the JavaScript that gives the page its bridge object. core_bridge_api returns one
 * fragment that adds `invoke` to an object named `api`; compose_bridge_script declares that
 * object, pastes the fragments behind it in the order given and publishes the result.
 */
#include "core/bridge_script.h"

namespace velumo {

std::string core_bridge_api() {
  // The fragment looks up the channel and binds postMessage once, when the script runs, so later
  // changes to window.webkit do not redirect calls.
  std::string source = R"JS(
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers ? handlers['@CHANNEL@'] : undefined;
  const post = channel ? channel.postMessage.bind(channel) : undefined;
  const describe = (error) => String(error && error.message !== undefined ? error.message : error);
  api.invoke = (command, args) => new Promise((resolve, reject) => {
    if (!post) {
      reject('The host bridge is not available');
      return;
    }
    let sent;
    try {
      sent = post({ command: String(command), args: args === undefined ? {} : args });
    } catch (error) {
      reject(describe(error));
      return;
    }
    Promise.resolve(sent).then(
      (reply) => {
        if (reply && reply.ok === true) resolve(reply.value);
        else reject(reply && reply.value !== undefined ? reply.value : 'No answer from the host');
      },
      (error) => reject(describe(error)));
  });
)JS";
  const std::string placeholder = "@CHANNEL@";
  // Replaces the first placeholder only; if the text lost it, find would give npos and replace
  // would throw std::out_of_range.
  source.replace(source.find(placeholder), placeholder.size(), kBridgeChannel);
  return source;
}

std::string compose_bridge_script(std::span<const std::string> api_fragments) {
  const std::string global(kBridgeGlobal);
  std::string script = "(() => {\n  'use strict';\n";
  script += "  if (Object.prototype.hasOwnProperty.call(window, '" + global + "')) return;\n";
  script += "  const api = {};\n";
  // The fragments share one function scope, so two that declare the same const would make the
  // whole script a syntax error.
  for (const auto& fragment : api_fragments) script += fragment;
  script += "  Object.defineProperty(window, '" + global +
            "', { value: Object.freeze(api), writable: false, enumerable: false, "
            "configurable: false });\n";
  script += "})();\n";
  return script;
}

}  // namespace velumo
