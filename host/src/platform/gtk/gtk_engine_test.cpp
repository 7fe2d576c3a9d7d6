#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/app_builder.h"
#include "core/test_asset_table.h"
#include "core/test_settings.h"
#include "platform/engine.h"

namespace velumo::platform {
namespace {

// Follows a widget until it is finalized (then it reads null).
class Watch {
 public:
  Watch() = default;
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch() { watch(nullptr); }
  void watch(GtkWidget* widget) {
    if (widget_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(widget_), pointer());
    widget_ = widget;
    if (widget_ != nullptr) g_object_add_weak_pointer(G_OBJECT(widget_), pointer());
  }
  bool gone() const { return widget_ == nullptr; }

 private:
  gpointer* pointer() { return reinterpret_cast<gpointer*>(&widget_); }
  GtkWidget* widget_ = nullptr;
};

struct QuitState {
  Watch box;  // the page's message box, once it is up
  bool box_seen = false;
  bool timed_out = false;
};

GtkWidget* find_toplevel(GType type) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = toplevels; l != nullptr; l = l->next) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, type)) found = GTK_WIDGET(l->data);
  }
  g_list_free(toplevels);
  return found;
}

// The toolkit tests run in a throwaway home with no session bus to find or start: a fault in how
// the build hands them their environment once let GLib start a bus of its own in each run.
TEST(GtkEngine, TestsRunInAThrowawayHomeWithoutASessionBus) {
  const auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "(unset)");
  };
  EXPECT_EQ(env("HOME"), VELUMO_GTK_TEST_HOME);
  EXPECT_EQ(env("XDG_CONFIG_HOME"), VELUMO_GTK_TEST_HOME "/config");
  EXPECT_EQ(env("DBUS_SESSION_BUS_ADDRESS"), "unix:path=" VELUMO_GTK_TEST_HOME "/no-session-bus");
  EXPECT_EQ(env("NO_AT_BRIDGE"), "1");
}

// The operator quits (the menu's Quit) while the page waits on its confirm() box. Everything of
// the toolkit's that holds the engine must be gone by the time run() returns, while the engine
// and its core still live, and the core must go with the engine.
TEST(GtkEngine, QuittingWithAWindowAndABoxOpenClosesThemBeforeTheCoreGoes) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  TestTable files;
  files.add("/index.html",
            "<!doctype html><title>quit test</title><script src=\"/page.js\"></script>");
  files.add("/page.js", "setTimeout(() => confirm('Still there?'))");
  const AssetTable table = files.table();
  auto core = std::make_shared<const AppCore>(AppBuilder{}, build_app_context(test_settings(), table));
  const std::weak_ptr<const AppCore> core_alive = core;
  auto engine = build_application(std::move(core));

  Watch window;
  window.watch(find_toplevel(GTK_TYPE_APPLICATION_WINDOW));
  ASSERT_FALSE(window.gone());

  QuitState state;
  const guint poll = g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto* quit = static_cast<QuitState*>(data);
        GtkWidget* box = find_toplevel(GTK_TYPE_MESSAGE_DIALOG);
        if (box == nullptr) return G_SOURCE_CONTINUE;
        quit->box.watch(box);
        quit->box_seen = true;
        g_application_quit(g_application_get_default());
        return G_SOURCE_REMOVE;
      },
      &state);
  const guint limit = g_timeout_add_seconds(
      90,
      [](gpointer data) -> gboolean {
        static_cast<QuitState*>(data)->timed_out = true;
        g_application_quit(g_application_get_default());
        return G_SOURCE_REMOVE;
      },
      &state);

  EXPECT_EQ(engine->run(), 0);
  for (const guint source : {poll, limit}) {
    if (g_main_context_find_source_by_id(nullptr, source) != nullptr) g_source_remove(source);
  }
  ASSERT_FALSE(state.timed_out) << "the page's box never came up";
  EXPECT_TRUE(state.box_seen);
  EXPECT_TRUE(state.box.gone()) << "the message box outlived run()";
  EXPECT_TRUE(window.gone()) << "the window outlived run()";
  EXPECT_FALSE(core_alive.expired());

  engine.reset();
  EXPECT_TRUE(core_alive.expired());
}

}  // namespace
}  // namespace velumo::platform
