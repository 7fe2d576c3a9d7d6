#include "platform/gtk/downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/download_name.h"
#include "platform/gtk/gobject_ptr.h"

namespace velumo::platform::gtk {

namespace {

constexpr const char* kReservedKey = "velumo-reserved-path";
constexpr int kMaxCounter = 10000;

std::string download_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder != nullptr) return folder;
  GCharPtr fallback(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
  return fallback.get();
}

// Claims a free name by creating the file exclusively, so two downloads of the same name (or a
// file appearing meanwhile) can never share or replace one.
std::string reserve_destination(const std::string& folder, const std::string& name) {
  for (int counter = 0; counter < kMaxCounter; ++counter) {
    GCharPtr path(
        g_build_filename(folder.c_str(), numbered_download_name(name, counter).c_str(), nullptr));
    const int fd = ::open(path.get(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path.get();
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

void on_failed(WebKitDownload* download, GError*, gpointer) {
  // The reserved file holds nothing the user wants once the transfer failed.
  const auto* reserved =
      static_cast<const char*>(g_object_get_data(G_OBJECT(download), kReservedKey));
  if (reserved != nullptr) ::unlink(reserved);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_filename, gpointer) {
  const std::string folder = download_folder();
  g_mkdir_with_parents(folder.c_str(), 0755);
  const std::string path =
      reserve_destination(folder, safe_download_name(suggested_filename ? suggested_filename : ""));
  if (path.empty()) {
    webkit_download_cancel(download);
    return TRUE;
  }
  g_object_set_data_full(G_OBJECT(download), kReservedKey, g_strdup(path.c_str()), g_free);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  // The destination is the empty file reserved above, which only this download may replace.
  webkit_download_set_allow_overwrite(download, TRUE);
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

}  // namespace

void connect_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace velumo::platform::gtk
