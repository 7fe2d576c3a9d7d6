// Prints what assistive technology sees of one process's windows, one line per accessible
// object: depth, role, name, text and screen extents (x, y, width, height), separated by tabs.
// The window tests read the page in the real window this way (the header's tags, a panel's
// texts) and click where an object is drawn.
//
//   velumo-window-accessible-tree <pid>
//
// Exit status 0 when the process has an accessible application, 2 when it has none (yet).
#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kMaxDepth = 60;
constexpr int kMaxObjects = 20000;
int printed = 0;

// Tabs and line breaks would break the line format; the object replacement character (U+FFFC)
// only marks where a child sits inside its parent's text.
std::string clean(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  const std::string in(text);
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in.compare(i, 3, "\xEF\xBF\xBC") == 0) {
      i += 2;
      continue;
    }
    const char c = in[i];
    out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
  }
  return out;
}

std::string owned(gchar* text) {
  std::string out = clean(text);
  g_free(text);
  return out;
}

void print(AtspiAccessible* object, int depth) {
  if (depth > kMaxDepth || printed >= kMaxObjects) return;
  ++printed;
  const std::string role = owned(atspi_accessible_get_role_name(object, nullptr));
  const std::string name = owned(atspi_accessible_get_name(object, nullptr));
  std::string text;
  if (AtspiText* iface = atspi_accessible_get_text_iface(object)) {
    const gint count = atspi_text_get_character_count(iface, nullptr);
    if (count > 0) text = owned(atspi_text_get_text(iface, 0, count, nullptr));
    g_object_unref(iface);
  }
  int x = 0, y = 0, width = 0, height = 0;
  if (AtspiComponent* component = atspi_accessible_get_component_iface(object)) {
    if (AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
      x = rect->x;
      y = rect->y;
      width = rect->width;
      height = rect->height;
      g_free(rect);
    }
    g_object_unref(component);
  }
  std::printf("%d\t%s\t%s\t%s\t%d,%d,%d,%d\n", depth, role.c_str(), name.c_str(), text.c_str(), x, y,
              width, height);
  const gint children = atspi_accessible_get_child_count(object, nullptr);
  for (gint i = 0; i < children; ++i) {
    if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr)) {
      print(child, depth + 1);
      g_object_unref(child);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <pid>\n", argv[0]);
    return 64;
  }
  const auto pid = static_cast<guint>(std::strtoul(argv[1], nullptr, 10));
  if (atspi_init() > 1) {
    std::fprintf(stderr, "cannot reach the accessibility bus\n");
    return 2;
  }
  int status = 2;
  for (gint d = 0; d < atspi_get_desktop_count(); ++d) {
    AtspiAccessible* desktop = atspi_get_desktop(d);
    const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < apps; ++i) {
      AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
      if (app == nullptr) continue;
      if (atspi_accessible_get_process_id(app, nullptr) == pid) {
        print(app, 0);
        status = 0;
      }
      g_object_unref(app);
    }
    g_object_unref(desktop);
  }
  std::fflush(stdout);
  return status;
}
