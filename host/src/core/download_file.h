#pragma once

#include <string>
#include <string_view>

namespace velumo {

// Claims the file a page-started download is saved to: the suggested name made safe
// (safe_download_name) in `folder`, which is created when missing, with a counter when the name
// is taken ("name (1).ext", ...). The file is created empty and exclusively, so two downloads of
// one name (or a file appearing meanwhile) never share or replace one; the download then writes
// over it. Returns the file's path, or "" when no file could be claimed (the download is then
// cancelled).
std::string reserve_download_file(const std::string& folder, std::string_view suggested);

// Removes the file a failed download had claimed: it holds nothing the user wants.
void release_download_file(const std::string& path);

}  // namespace velumo
