#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velumo {

// The longest safe name, in bytes: room is left for a counter within NAME_MAX (255).
inline constexpr std::size_t kMaxDownloadNameBytes = 200;

// A page-suggested download name made safe as one file name in the download folder: only its
// last path component, no control characters, never "", "." or ".." (then "download"), and at
// most kMaxDownloadNameBytes, cut between characters.
std::string safe_download_name(std::string_view suggested);

// The candidate names for a download, tried in order until one is free: counter 0 gives
// "name.ext", then "name (1).ext", "name (2).ext", ...
std::string numbered_download_name(std::string_view name, int counter);

}  // namespace velumo
