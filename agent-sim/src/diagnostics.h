#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velumo::sim {

// A ZIP archive (deflated) holding the given files, built in memory. Throws std::runtime_error
// when the archive library fails.
std::string build_zip(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace velumo::sim
