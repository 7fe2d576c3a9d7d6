#pragma once

#include <webkit2/webkit2.h>

#include "core/app_builder.h"

namespace velumo::platform::gtk {

// Serves velumo://localhost/<path> from the embedded table through the core's lookup. The scheme
// is deliberately not registered as local: that would make the page's module script fail CORS.
// WebKit treats the page as a secure context without any registration.
void register_asset_scheme(WebKitWebContext* context, const AppCore* core);

}  // namespace velumo::platform::gtk
