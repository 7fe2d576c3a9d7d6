// A drag source for the window tests: a small window that drags one URI (a file, say) wherever
// the pointer releases it, the way a file manager does. The test moves the pointer with xdotool.
//
//   velumo-window-drag-source <uri> <x> <y>
//
// Prints "ready <X window id>" once its window is on screen, then "drop accepted" or
// "drop refused" when the drag ends, and exits.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

const char* dragged_uri = nullptr;
bool refused = false;

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  gchar* uris[] = {const_cast<gchar*>(dragged_uri), nullptr};
  gtk_selection_data_set_uris(data, uris);
}

gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer) {
  refused = true;
  return TRUE;  // no "snap back" animation
}

void on_end(GtkWidget*, GdkDragContext*, gpointer) {
  // drag-end comes before drag-failed; let both arrive.
  g_timeout_add(
      200,
      [](gpointer) -> gboolean {
        std::printf("drop %s\n", refused ? "refused" : "accepted");
        std::fflush(stdout);
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

gboolean on_mapped(GtkWidget* widget, GdkEvent*, gpointer) {
  std::printf("ready %lu\n",
              GDK_WINDOW_XID(gtk_widget_get_window(gtk_widget_get_toplevel(widget))));
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <uri> <x> <y>\n", argv[0]);
    return 2;
  }
  dragged_uri = argv[1];
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(area), gtk_label_new("drag me"));
  gtk_container_add(GTK_CONTAINER(window), area);
  gtk_drag_source_set(
      area, GDK_BUTTON1_MASK, nullptr, 0,
      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
  gtk_drag_source_add_uri_targets(area);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_data_get), nullptr);
  g_signal_connect(area, "drag-failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(area, "drag-end", G_CALLBACK(on_end), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
