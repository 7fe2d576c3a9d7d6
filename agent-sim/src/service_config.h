#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_util.h"
#include "result.h"

namespace velumo::sim {

// A complete configuration document with every section and realistic values.
Json default_service_config();

// Checks a posted document: a JSON object holding the required sections with the members the
// dashboard relies on, each of the right type. Unknown members are fine and kept. Values are
// not range-checked: the dashboard saves out-of-range numbers on purpose. A refusal names the
// first offending member.
Result<void> check_service_config(const Json& doc);

// Puts a document's text into the file for good: all of it or, on failure, nothing (the old
// file stays). Throws std::system_error naming the file.
using DocumentWriter = std::function<void(const std::filesystem::path&, std::string_view)>;

// Writes atomically (temporary file, fsync, rename), owner-only.
void write_document_file(const std::filesystem::path& file, std::string_view text);

// The stored document: kept in memory and in `<data dir>/config.json`, replaced whole.
// Readers never wait for a write to reach the disk: the document in memory changes only once
// the file holds the new one.
class ConfigStore {
 public:
  explicit ConfigStore(std::filesystem::path file, DocumentWriter writer = write_document_file);

  // Reads the file, or writes the default document when there is none (and only then). A file
  // that reads but is not a valid document is moved aside (never deleted) and the default is
  // used. A file that exists but cannot be read (permissions, a directory, an I/O error) is
  // left alone and load throws, naming the file and the reason. Returns notes for the agent's
  // log. Throws too when the folder cannot be written at all.
  std::vector<std::string> load();

  Json get() const;

  // Writes the document atomically, then takes it as current. Throws std::system_error when
  // the file cannot be written; the current document then stays as it was.
  void replace(const Json& doc);

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  DocumentWriter writer_;
  std::mutex write_mutex_;  // one write at a time, in the order they came
  mutable std::mutex mutex_;
  Json doc_;
};

}  // namespace velumo::sim
