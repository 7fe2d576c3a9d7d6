#include "platform/gtk/page_dialogs.h"

namespace velumo::platform::gtk {

namespace {

void on_response(GtkDialog* box, gint response, gpointer user_data) {
  auto* dialog = static_cast<WebKitScriptDialog*>(user_data);
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
  }
  gtk_widget_destroy(GTK_WIDGET(box));  // answers the page, see on_destroy
}

// The box goes either after an answer or with its window (destroyed with its parent, without a
// response): both ways the page gets its answer (Cancel, unless OK was chosen) and goes on.
void on_destroy(GtkWidget*, gpointer user_data) {
  webkit_script_dialog_close(static_cast<WebKitScriptDialog*>(user_data));
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer user_data) {
  const EngineLink& link = link_of(user_data);
  auto engine = link.engine.lock();
  if (!engine) return FALSE;
  PageDialogKind kind = PageDialogKind::kPrompt;
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      kind = PageDialogKind::kAlert;
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      kind = PageDialogKind::kConfirm;
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      kind = PageDialogKind::kPrompt;
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      kind = PageDialogKind::kBeforeUnload;
      break;
  }
  const char* text = webkit_script_dialog_get_message(dialog);
  return engine->dialog_requested(link.window, kind, text != nullptr ? text : "",
                                  DialogExchange{dialog});
}

}  // namespace

void connect_page_dialogs(WebKitWebView* view, const LinkPtr& link) {
  connect_link(view, "script-dialog", G_CALLBACK(on_script_dialog), link);
}

void show_message_box(GtkWindow* parent, WebKitScriptDialog* dialog, const DialogSpec& spec) {
  // "%s": the page's text is shown as it is, never read as a format or as markup.
  GtkWidget* box = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      spec.confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
      spec.confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", spec.text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), spec.title.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  g_signal_connect(box, "response", G_CALLBACK(on_response), dialog);
  // The box holds the dialog until it is finalized, however it goes.
  g_signal_connect_data(
      box, "destroy", G_CALLBACK(on_destroy), webkit_script_dialog_ref(dialog),
      [](gpointer data, GClosure*) {
        webkit_script_dialog_unref(static_cast<WebKitScriptDialog*>(data));
      },
      GConnectFlags{});
  gtk_window_present(GTK_WINDOW(box));
}

}  // namespace velumo::platform::gtk
