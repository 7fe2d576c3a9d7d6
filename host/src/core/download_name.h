#pragma once

#include <string>
#include <string_view>

namespace velumo {

// A page-suggested download name made safe as one file name in the download folder: only its
// last path component, no control characters, never "", "." or ".." (then "download").
std::string safe_download_name(std::string_view suggested);

// The candidate names for a download, tried in order until one is free: counter 0 gives
// "name.ext", then "name (1).ext", "name (2).ext", ...
std::string numbered_download_name(std::string_view name, int counter);

}  // namespace velumo
