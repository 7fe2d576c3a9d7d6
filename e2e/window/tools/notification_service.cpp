// A stand-in desktop notification service for the window tests: it owns
// org.freedesktop.Notifications on the session bus, records every call it receives as one JSON
// line on standard output, and clicks a notification when told to on standard input.
//
//   velumo-window-notification-service
//
// Output: "ready" once the name is owned, then per call
//   {"call":"Notify","id":1,"app_name":"...","replaces_id":0,"summary":"...","body":"...",
//    "actions":["default",""],"hints":{"desktop-entry":"'com.example'"}}
// ("CloseNotification" lines carry the id). Input lines: "invoke <id> <action key>" emits
// ActionInvoked, as a person's click on the notification (or one of its buttons) does.
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

// GDBus checks incoming arguments against these signatures before on_method runs, so the
// g_variant_get formats below must agree with them: Notify's eight inputs are the tuple that
// on_notify unpacks.
const char* const kIntrospection = R"XML(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)XML";

// Set by on_bus and used by on_input to send the signal, so input should be written only after
// "ready" has been printed.
GDBusConnection* bus = nullptr;
// Counted up before use, so the first id is 1; 0 stays free, since in replaces_id it means a new
// notification.
guint last_id = 0;

// Builds a JSON string literal; text must not be null.
std::string quoted(const char* text) {
  std::string out = "\"";
  // The bytes are read as unsigned so that those of multi-byte UTF-8 characters do not turn
  // negative and pass for control characters; they are copied unchanged.
  for (const unsigned char c : std::string(text)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

void emit_line(const std::string& line) {
  std::printf("%s\n", line.c_str());
  // Standard output is block-buffered on a pipe, so without the flush a waiting reader would not
  // see the line yet.
  std::fflush(stdout);
}

void on_notify(GVariant* parameters, GDBusMethodInvocation* invocation) {
  // The & formats lend pointers into parameters, which must not be freed; the two iterators are
  // owned and are freed below.
  const char *app_name, *icon, *summary, *body;
  guint replaces_id;
  GVariantIter *actions, *hints;
  gint timeout;
  g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app_name, &replaces_id, &icon, &summary, &body,
                &actions, &hints, &timeout);
  // A replacement keeps the id it names: calls with replaces_id 0, 0 and 1 get the ids 1, 2 and 1.
  const guint id = replaces_id != 0 ? replaces_id : ++last_id;

  std::string line = "{\"call\":\"Notify\",\"id\":" + std::to_string(id) +
                     ",\"app_name\":" + quoted(app_name) +
                     ",\"replaces_id\":" + std::to_string(replaces_id) +
                     ",\"summary\":" + quoted(summary) + ",\"body\":" + quoted(body) +
                     ",\"actions\":[";
  const char* action;
  bool first = true;
  // Actions come as one flat list of key and label in turn, and are recorded in that form.
  while (g_variant_iter_next(actions, "&s", &action)) {
    line += (first ? "" : ",") + quoted(action);
    first = false;
  }
  line += "],\"hints\":{";
  const char* key;
  GVariant* value;
  first = true;
  while (g_variant_iter_next(hints, "{&sv}", &key, &value)) {
    // The hint is printed in GVariant text form and then quoted, so its JSON value is a string
    // whatever its type: a boolean true becomes "true", and a string keeps its inner single
    // quotes.
    gchar* printed = g_variant_print(value, FALSE);
    line += (first ? "" : ",") + quoted(key) + ":" + quoted(printed);
    g_free(printed);
    // Unlike the borrowed key, each value arrives with its own reference.
    g_variant_unref(value);
    first = false;
  }
  line += "}}";
  g_variant_iter_free(actions);
  g_variant_iter_free(hints);
  // The record goes out before the reply, so it is already written when the caller learns the id.
  emit_line(line);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
}

// Each branch must answer the invocation exactly once: the answer uses it up, and a caller left
// without one waits until its timeout.
void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  const std::string name = method;
  if (name == "Notify") {
    on_notify(parameters, invocation);
  } else if (name == "CloseNotification") {
    guint id;
    g_variant_get(parameters, "(u)", &id);
    emit_line("{\"call\":\"CloseNotification\",\"id\":" + std::to_string(id) + "}");
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "GetCapabilities") {
    // No "body-markup": the body is shown as the text it is.
    const char* capabilities[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(^as)", capabilities));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(ssss)", "window-test", "velumo", "1", "1.2"));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               "unknown method");
  }
}

// At end of input or on a read error only this watch is removed; the main loop goes on serving bus
// calls.
gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* text = nullptr;
  if (g_io_channel_read_line(channel, &text, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_free(text);
    return G_SOURCE_REMOVE;
  }
  guint id = 0;
  char key[256] = {};
  // The width 255 leaves room for the terminating null. The key ends at the first white space, and
  // a line that does not yield both parts is passed over without output.
  if (std::sscanf(text, "invoke %u %255s", &id, key) == 2) {
    GError* error = nullptr;
    // With no destination the signal is broadcast to whoever listens. Success means it was handed
    // to the connection, not that anyone received it.
    g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_new("(us)", id, key), &error);
    emit_line(error == nullptr ? "{\"sent\":\"ActionInvoked\"}"
                               : "{\"error\":" + quoted(error->message) + "}");
    g_clear_error(&error);
  }
  g_free(text);
  return G_SOURCE_CONTINUE;
}

// GDBus calls this before it asks for the name, so the object is in place by the time a client can
// find the service under that name.
void on_bus(GDBusConnection* connection, const char*, gpointer) {
  bus = connection;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {on_method, nullptr, nullptr, {}};
  g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                    info->interfaces[0], &vtable, nullptr, nullptr, nullptr);
  // The registration keeps its own reference to the interface description.
  g_dbus_node_info_unref(info);
}

void on_name(GDBusConnection*, const char*, gpointer) { emit_line("ready"); }

// Also called when the bus cannot be reached or the name is already taken, so the process ends
// instead of queueing for the name.
void on_name_lost(GDBusConnection*, const char*, gpointer loop) {
  std::fprintf(stderr, "could not own org.freedesktop.Notifications\n");
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

}  // namespace

int main() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                 on_bus, on_name, on_name_lost, loop, nullptr);
  GIOChannel* input = g_io_channel_unix_new(0);
  // G_IO_HUP wakes on_input when the writing end closes, which lets it remove the watch.
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, nullptr);
  g_main_loop_run(loop);
  // The loop is quit only from on_name_lost, so getting here means failure.
  return 1;
}
