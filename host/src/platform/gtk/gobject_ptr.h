/*
 * Deleters that let std::unique_ptr own GLib things: one gives back a single object reference, the
 * other frees memory allocated by GLib.
 */
#pragma once

#include <glib-object.h>

#include <memory>

namespace velumo::platform::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};

// Owns one GObject reference.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

}  // namespace velumo::platform::gtk
