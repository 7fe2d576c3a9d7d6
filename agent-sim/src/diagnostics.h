#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velumo::sim {

using ArchiveFiles = std::vector<std::pair<std::string, std::string>>;

// The archive library refused to build an archive; the message says at which step and why.
class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A ZIP archive (deflated) holding the given files, built in memory. Throws ArchiveError when
// the archive library fails (for example two files of the same name); every handle and buffer
// of the library is released on that path as on success.
std::string build_zip(const ArchiveFiles& files);

// What the export uses to pack its files; tests put a failing one in its place.
using ArchiveBuilder = std::function<std::string(const ArchiveFiles&)>;

}  // namespace velumo::sim
