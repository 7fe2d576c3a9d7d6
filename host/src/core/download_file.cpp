#include "core/download_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/download_name.h"

namespace velumo {

namespace {

constexpr int kMaxCounter = 10000;

// Like `mkdir -p` with mode 0755 for every folder it makes.
void make_folders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    ::mkdir(partial.c_str(), 0755);
  }
}

}  // namespace

std::string reserve_download_file(const std::string& folder, std::string_view suggested) {
  if (folder.empty()) return {};  // a bare name would land in the working folder
  make_folders(folder);
  const std::string name = safe_download_name(suggested);
  for (int counter = 0; counter < kMaxCounter; ++counter) {
    const auto path = std::filesystem::path(folder) / numbered_download_name(name, counter);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path.string();
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

void release_download_file(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace velumo
