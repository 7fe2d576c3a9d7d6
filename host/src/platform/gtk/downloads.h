#pragma once

#include <webkit2/webkit2.h>

namespace velumo::platform::gtk {

// Saves page-started downloads in the user's download folder under the suggested name; an
// existing file is never overwritten: the name gets a counter, " (1)", " (2)", ...
void connect_downloads(WebKitWebContext* context);

}  // namespace velumo::platform::gtk
