#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace velumo::sim {

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int err) {
  throw std::system_error(err, std::generic_category(), what + " " + path.string());
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// The temporary files of `path` are named "." + its name + this + six random characters.
std::string temporary_prefix(const std::filesystem::path& path) {
  return "." + path.filename().string() + ".tmp-";
}

}  // namespace

void write_file_atomically(const std::filesystem::path& path, std::string_view data,
                           unsigned mode) {
  const std::filesystem::path folder = folder_of(path);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) fail("cannot create folder", folder, ec.value());

  std::string pattern = (folder / (temporary_prefix(path) + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) fail("cannot create a temporary file beside", path, errno);
  const std::string tmp(name.data());

  // `err` is read at the failing call, before anything else can change errno.
  auto abandon = [&](int err, const char* what) {
    ::close(fd);
    ::unlink(tmp.c_str());
    fail(what, path, err);
  };

  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) abandon(errno, "cannot set permissions of");
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon(errno, "cannot write");
    }
    // A regular file that takes nothing is full; looping on it would never end.
    if (n == 0) abandon(ENOSPC, "cannot write");
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) abandon(errno, "cannot flush");
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    fail("cannot close", path, err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    fail("cannot replace", path, err);
  }
  // The rename itself is durable only once the folder is flushed.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

std::vector<std::filesystem::path> remove_leftover_temporaries(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> removed;
  const std::string prefix = temporary_prefix(path);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder_of(path), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Exactly the names mkstemp makes from the pattern, and only plain files.
    if (name.size() != prefix.size() + 6 || name.rfind(prefix, 0) != 0) continue;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
    std::error_code remove_ec;
    if (std::filesystem::remove(it->path(), remove_ec)) removed.push_back(it->path());
  }
  return removed;
}

}  // namespace velumo::sim
