#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/page_dialog.h"
#include "platform/gtk/engine_link.h"

namespace velumo::platform::gtk {

// Passes the view's script dialogs to the engine (dialog_requested); the kinds it leaves alone
// keep WebKit's own handling.
void connect_page_dialogs(WebKitWebView* view, const LinkPtr& link);

// A modal message box over `parent` (may be null) that answers `dialog` when it goes: with OK,
// or Cancel when it goes any other way, also with its window.
void show_message_box(GtkWindow* parent, WebKitScriptDialog* dialog, const DialogSpec& spec);

}  // namespace velumo::platform::gtk
