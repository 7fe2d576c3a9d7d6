#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "core/asset_request.h"
#include "platform/gtk/engine_link.h"

namespace velumo::platform::gtk {

// Passes the requests of `scheme` to the engine (asset_requested). The scheme is deliberately not
// registered as local: that would make the page's module script fail CORS. WebKit treats the page
// as a secure context without any registration.
void register_asset_scheme(WebKitWebContext* context, const std::string& scheme, LinkPtr link);

// Finishes a request with the engine's reply. Stateless: WebKit may ask twice for one resource.
void finish_asset_request(WebKitURISchemeRequest* request, AssetReply reply);

}  // namespace velumo::platform::gtk
