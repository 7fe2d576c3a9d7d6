/*
 * Finds a free name by trying to create each candidate instead of looking first, so the file
 * system settles races between downloads. The caller holds the empty file behind a returned path
 * and gives it back with release_download_file.
 */
#include "core/download_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/download_name.h"

namespace velumo {

namespace {

// Like `mkdir -p` with mode 0755 for every folder it makes.
void make_folders(const std::filesystem::path& folder) {
  // For "/a/b" this tries "/", "/a" and "/a/b" in turn. Results are not checked: existing folders
  // fail harmlessly, and a folder that could not be made shows up when the file is opened.
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    ::mkdir(partial.c_str(), 0755);
  }
}

}  // namespace

DownloadReservation reserve_download_file(const std::string& folder, std::string_view suggested) {
  const std::string name = safe_download_name(suggested);
  const std::string cannot = "Cannot save the download " + name;
  // A bare name would land in the working folder.
  if (folder.empty()) return {{}, cannot + ": there is no download folder"};
  make_folders(folder);
  for (int counter = 0; counter < kDownloadNameTries; ++counter) {
    const auto path = std::filesystem::path(folder) / numbered_download_name(name, counter);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return {path.string(), {}};
    }
    // Copied at once, because the string work below may change errno.
    const int error = errno;
    if (error != EEXIST) {
      return {{}, cannot + " in " + folder + ": " + std::system_category().message(error)};
    }
  }
  return {{}, cannot + " in " + folder + ": the name and its numbered variants up to " +
                  numbered_download_name(name, kDownloadNameTries - 1) + " are all taken"};
}

void release_download_file(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace velumo
