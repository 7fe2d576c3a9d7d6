/*
 * Picks where downloads are saved and tidies up after those that fail. Each started download gets
 * its own handler, which asks the engine for a path and stores it on the download object, where
 * on_failed() finds it.
 */
#include "platform/gtk/downloads.h"

#include "core/download_file.h"
#include "platform/gtk/gobject_ptr.h"

namespace velumo::platform::gtk {

namespace {

constexpr const char* kReservedKey = "velumo-reserved-path";

void on_failed(WebKitDownload* download, GError*, gpointer) {
  const auto* reserved =
      static_cast<const char*>(g_object_get_data(G_OBJECT(download), kReservedKey));
  if (reserved != nullptr) release_download_file(reserved);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_filename,
                               gpointer user_data) {
  auto engine = link_of(user_data).engine.lock();
  const std::string path =
      engine ? engine->download_destination(suggested_filename ? suggested_filename : "")
             : std::string();
  // The path is empty when the engine is gone or offers no place. No file is recorded yet, so
  // cancelling leaves nothing to release.
  if (path.empty()) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // The download owns this copy and frees it with itself. It is set before "failed" is connected,
  // so the handler can find it; a later cancellation also arrives as "failed".
  g_object_set_data_full(G_OBJECT(download), kReservedKey, g_strdup(path.c_str()), g_free);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  // The destination is the empty file reserved for it, which only this download may replace.
  webkit_download_set_allow_overwrite(download, TRUE);
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer user_data) {
  const LinkPtr& link = *static_cast<LinkPtr*>(user_data);
  connect_link(download, "decide-destination", G_CALLBACK(on_decide_destination), link);
}

}  // namespace

void connect_downloads(WebKitWebContext* context, const LinkPtr& link) {
  connect_link(context, "download-started", G_CALLBACK(on_download_started), link);
}

std::string user_download_folder() {
  // Null when no such folder is configured; GLib owns the string.
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder != nullptr) return folder;
  GCharPtr fallback(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
  return fallback.get();
}

}  // namespace velumo::platform::gtk
