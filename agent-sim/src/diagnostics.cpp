#include "diagnostics.h"

#include <zip.h>

#include <memory>
#include <stdexcept>

namespace velumo::sim {

namespace {

[[noreturn]] void fail(const std::string& what, zip_error_t* error) {
  const std::string detail = error ? zip_error_strerror(error) : "unknown error";
  throw std::runtime_error("cannot build the diagnostics archive: " + what + ": " + detail);
}

}  // namespace

std::string build_zip(const std::vector<std::pair<std::string, std::string>>& files) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) fail("buffer", &error);
  // The archive takes ownership of the source when it closes; keep it to read the bytes back.
  zip_source_keep(buffer);
  std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keep(buffer, &zip_source_free);

  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) fail("open", &error);
  for (const auto& [name, data] : files) {
    // libzip reads the data only when the archive closes; `files` outlives that.
    zip_source_t* src = zip_source_buffer(archive, data.data(), data.size(), 0);
    if (!src) fail("entry " + name, zip_get_error(archive));
    const zip_int64_t index = zip_file_add(archive, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(src);
      fail("entry " + name, zip_get_error(archive));
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
  }
  if (zip_close(archive) != 0) {
    const std::string detail = zip_error_strerror(zip_get_error(archive));
    zip_discard(archive);
    throw std::runtime_error("cannot build the diagnostics archive: close: " + detail);
  }

  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(buffer, &st) != 0 || zip_source_open(buffer) != 0) {
    fail("read back", zip_source_error(buffer));
  }
  std::string bytes(static_cast<std::size_t>(st.size), '\0');
  const zip_int64_t n = zip_source_read(buffer, bytes.data(), st.size);
  zip_source_close(buffer);
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) fail("read back", zip_source_error(buffer));
  return bytes;
}

}  // namespace velumo::sim
