#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/engine_link.h"

namespace velumo::platform::gtk {

// Saves page-started downloads where the engine says (download_destination) and cancels those it
// finds no place for; a failed download's reserved file is removed.
void connect_downloads(WebKitWebContext* context, const LinkPtr& link);

// The user's download folder ($XDG_DOWNLOAD_DIR, else ~/Downloads).
std::string user_download_folder();

}  // namespace velumo::platform::gtk
