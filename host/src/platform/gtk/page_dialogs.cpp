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
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  auto* window = static_cast<GtkWindow*>(user_data);
  const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
  GtkWidget* box = gtk_message_dialog_new(
      window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
      alert ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
      webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), gtk_window_get_title(window));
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
  return TRUE;
}

}  // namespace

void connect_page_dialogs(WebKitWebView* view, GtkWindow* window) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), window);
}

}  // namespace velumo::platform::gtk
