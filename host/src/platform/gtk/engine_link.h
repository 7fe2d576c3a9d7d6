#pragma once

#include <glib-object.h>

#include <memory>
#include <string>

#include "platform/engine.h"

namespace velumo::platform::gtk {

// What a toolkit callback holds: the engine, weakly, and the window it serves. Windows, views and
// downloads can outlive the engine while the process ends; a callback that finds the engine gone
// then does the safe thing without it.
struct EngineLink {
  std::weak_ptr<Engine> engine;
  std::string window;         // the window's label; empty for the application's own callbacks
  std::string committed_uri;  // the address of the document running in the window
};
using LinkPtr = std::shared_ptr<EngineLink>;

// User data that holds `link` until release_link() (a GDestroyNotify) frees it.
inline gpointer hold_link(LinkPtr link) { return new LinkPtr(std::move(link)); }
inline void release_link(gpointer data) { delete static_cast<LinkPtr*>(data); }
inline EngineLink& link_of(gpointer user_data) { return **static_cast<LinkPtr*>(user_data); }

// Connects a signal handler whose user data (link_of) holds `link` until the handler is
// disconnected, at the latest when its object goes.
inline gulong connect_link(gpointer instance, const char* signal, GCallback handler, LinkPtr link) {
  return g_signal_connect_data(
      instance, signal, handler, hold_link(std::move(link)),
      [](gpointer data, GClosure*) { release_link(data); }, GConnectFlags{});
}

}  // namespace velumo::platform::gtk
