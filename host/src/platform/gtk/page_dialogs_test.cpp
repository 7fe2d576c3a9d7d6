/*
 * Checks with a real web view that a page blocked in confirm() gets its answer when the window
 * under its message box is destroyed. The page writes what confirm() returned into its title,
 * which the test reads while it turns the main loop itself.
 */
#include "platform/gtk/page_dialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace velumo::platform::gtk {
namespace {

// Runs the main loop until `done` holds or the time is up.
bool spin_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Never blocks, so the deadline is checked even when no event comes; the sleep keeps an idle
    // wait from spinning.
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return true;
}

// Null when no message box is open, which the test uses both to wait for the box and to check that
// it went.
GtkWidget* open_message_box() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* box = nullptr;
  for (GList* l = toplevels; l != nullptr; l = l->next) {
    if (GTK_IS_MESSAGE_DIALOG(l->data)) box = GTK_WIDGET(l->data);
  }
  g_list_free(toplevels);
  return box;
}

TEST(PageDialogs, ABoxDestroyedWithItsWindowStillAnswersThePage) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "dialog test");

  // The page's view sits elsewhere, so it outlives the window the box belongs to and can report
  // what confirm() returned.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  GtkWidget* holder = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(holder), GTK_WIDGET(view));
  gtk_widget_show_all(holder);
  // The backend's box for the page's dialog, as the engine asks for it.
  g_signal_connect(view, "script-dialog",
                   G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer parent) {
                     show_message_box(
                         GTK_WINDOW(parent), dialog,
                         {"main", "dialog test", webkit_script_dialog_get_message(dialog), true});
                     // TRUE marks the dialog as handled, so WebKit shows none of its own.
                     return TRUE;
                   }),
                   window);
  // The timer lets the script finish before confirm() blocks the page. The document sets no title
  // of its own, so a title that isn't empty means confirm() returned.
  webkit_web_view_load_html(
      view,
      "<script>setTimeout(() => document.title = 'answer ' + confirm('Still there?'))</script>",
      "http://localhost/");

  ASSERT_TRUE(spin_until([] { return open_message_box() != nullptr; }, std::chrono::seconds(60)));
  gtk_widget_destroy(window);
  const auto title = [view] {
    const char* t = webkit_web_view_get_title(view);
    return std::string(t != nullptr ? t : "");
  };
  EXPECT_TRUE(spin_until([&] { return !title().empty(); }, std::chrono::seconds(20)))
      << "the page still waits for its dialog";
  // No button was pressed, so on_response never ran and nothing confirmed the dialog; closing it
  // from the box's destroy handler makes confirm() return false, hence "answer false".
  EXPECT_EQ(title(), "answer false");
  EXPECT_EQ(open_message_box(), nullptr);

  gtk_widget_destroy(holder);
  g_object_unref(context);
}

}  // namespace
}  // namespace velumo::platform::gtk
