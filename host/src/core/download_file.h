#pragma once

#include <string>
#include <string_view>

namespace velumo {

// How many names a download tries ("name.ext", "name (1).ext", ... "name (99).ext") before it
// gives up: each try is a file creation, which on a network folder is a round trip, and the
// window waits for the answer.
inline constexpr int kDownloadNameTries = 100;

// The file claimed for a download, or why there is none: exactly one of the two is set.
struct DownloadReservation {
  std::string path;
  std::string error;  // a line for the operator: what could not be saved where, and why
};

// Claims the file a page-started download is saved to: the suggested name made safe
// (safe_download_name) in `folder`, which is created when missing, with a counter when the name
// is taken ("name (1).ext", ...). The file is created empty and exclusively, so two downloads of
// one name (or a file appearing meanwhile) never share or replace one; the download then writes
// over it. Fails (and the download is cancelled) when the folder cannot take the file or every
// name it may try is taken.
DownloadReservation reserve_download_file(const std::string& folder, std::string_view suggested);

// Removes the file a failed download had claimed: it holds nothing the user wants.
void release_download_file(const std::string& path);

}  // namespace velumo
