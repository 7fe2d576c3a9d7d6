#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace velumo::sim {

// Writes `data` to `path` so that a reader sees either the old file or the whole new one, and
// a crash leaves no half-written file: a temporary file in the same folder, fsync, rename,
// fsync of the folder. The folder is created when missing. The file gets `mode` (e.g. 0600).
// Throws std::system_error naming the path on failure; the old file then stays as it was.
void write_file_atomically(const std::filesystem::path& path, std::string_view data,
                           unsigned mode);

// Removes the temporary files that write_file_atomically leaves beside `path` when the process
// dies during a write (they never hold the current document); returns those it removed.
// Nothing else in the folder is touched. Call it only while no write of `path` is under way.
std::vector<std::filesystem::path> remove_leftover_temporaries(const std::filesystem::path& path);

}  // namespace velumo::sim
